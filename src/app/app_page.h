#pragma once

#include <QRect>
#include <QWidget>
#include <memory>

namespace platform::router {
class Router;
class Module;
} // namespace platform::router

class QVBoxLayout;

// The main window: it hosts the router's current page under the overlay
// host that carries every dialog and toast.
class AppPage : public QWidget {
    Q_OBJECT
public:
    explicit AppPage(std::shared_ptr<platform::router::Module> root, QWidget *parent = nullptr);
    ~AppPage() override;

    platform::router::Router *router() const { return m_router; }
    QWidget *currentPage() const { return m_page; }

private:
    void showPage(QObject *page);
    void focusFirstStop(QWidget *page);

    platform::router::Router *m_router = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_page = nullptr;
};

// The window's first geometry on a screen's available area: the wanted size
// less room for the window's frame when the area is smaller, centred in it.
QRect initialWindowGeometry(const QSize &wanted, const QRect &available);

// Portuguese (Brazil) for the program and Qt's own dialogs and pickers.
void installPortugueseLocale();
