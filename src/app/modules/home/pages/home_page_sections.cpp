/*
 * Keeps one process-wide table of page factories, one slot per section. define fills a slot and
 * build reads it, falling back to an EmptyPage named after the section when the slot is empty or
 * its factory returns null.
 */
#include "app/modules/home/pages/home_page_sections.h"

#include "app/empty_page.h"

#include <utility>

std::array<HomeSections::Factory, HomeSections::kCount> &HomeSections::factories() {
    static std::array<Factory, kCount> table;
    return table;
}

HomeSections::Factory HomeSections::define(HomeSection section, Factory factory) {
    // std::exchange hands back the previous factory, which is empty if none was defined.
    return std::exchange(factories()[int(section)], std::move(factory));
}

bool HomeSections::isDefined(HomeSection section) { return bool(factories()[int(section)]); }

QString HomeSections::pageName(int index) {
    static const char *names[kCount] = {"DashboardPage", "FreightsPage", "WarehousesPage", "ChatsPage",
                                        "ComplaintsPage"};
    return index >= 0 && index < kCount ? QString::fromLatin1(names[index]) : QString();
}

QWidget *HomeSections::build(int index, platform::router::Injector &injector, QWidget *parent) {
    // An index out of range, such as 7 or -1, builds the dashboard.
    if (index < 0 || index >= kCount) index = 0;
    QWidget *page = nullptr;
    if (const Factory &factory = factories()[index]) page = factory(injector, parent);
    if (!page) page = new EmptyPage(pageName(index), parent);
    return page;
}
