#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>

namespace platform::router {
class Injector;
}

// The workspace's five sections, in the order of the main menu.
enum class HomeSection { dashboard = 0, freights = 1, warehouses = 2, chats = 3, complaints = 4 };

// Which page each section shows. A section builds its page each time it is
// shown and drops it when another section takes its place, so every page reads
// its data again when it comes back. A section whose page is not part of the
// build shows an EmptyPage. A section's owner plugs its page in with one line
// in the home module:
//
//   HomeSections::define(HomeSection::warehouses, [](auto &i, QWidget *parent) { return new WarehousesPage(..., parent); });
class HomeSections {
public:
    using Factory = std::function<QWidget *(platform::router::Injector &, QWidget *parent)>;

    static constexpr int kCount = 5;

    // Returns the factory it replaces, so a caller can put it back.
    static Factory define(HomeSection section, Factory factory);
    // Builds the page of section index (0 to 4); an EmptyPage when none is defined.
    static QWidget *build(int index, platform::router::Injector &injector, QWidget *parent);
    static bool isDefined(HomeSection section);
    // The name of the section's page ("DashboardPage", "FreightsPage", ...).
    static QString pageName(int index);

private:
    static std::array<Factory, kCount> &factories();
};
