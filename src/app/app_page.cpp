#include "app/app_page.h"

#include "design_system/overlay/overlay_host.h"
#include "platform/router/router.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <QVBoxLayout>

AppPage::AppPage(std::shared_ptr<platform::router::Module> root, QWidget *parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Drovana"));
    // A screen scaled up (150 %, 200 %) has fewer logical pixels: the window
    // starts inside its available area and may be made that small.
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1366, 768);
    const QRect start = initialWindowGeometry(QSize(1366, 768), available);
    setMinimumSize(QSize(800, 600).boundedTo(start.size()));
    resize(start.size());
    if (start.size() != QSize(1366, 768)) move(start.topLeft());
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Every dialog, picker and toast of the program is a layer over the page.
    design::OverlayHost::install(this);
    m_router = new platform::router::Router(std::move(root), this);
    connect(m_router, &platform::router::Router::pageChanged, this, &AppPage::showPage);
    m_router->navigate(QStringLiteral("/"));
}

AppPage::~AppPage() {
    // Pages go before the objects they were built from.
    if (m_page) {
        m_layout->removeWidget(m_page);
        m_page->setParent(nullptr);
    }
    delete m_router;
}

void AppPage::showPage(QObject *page) {
    if (m_page) {
        m_layout->removeWidget(m_page);
        m_page->hide();
    }
    m_page = qobject_cast<QWidget *>(page);
    if (m_page) {
        m_layout->addWidget(m_page);
        m_page->show();
        // Once laid out, a page that took no focus itself gives it to its first
        // field (else its first control), so the keyboard starts on the page.
        QTimer::singleShot(0, m_page, [this, shown = QPointer<QWidget>(m_page)] {
            if (shown && shown == m_page) focusFirstStop(shown);
        });
    }
}

void AppPage::focusFirstStop(QWidget *page) {
    // Leave the page's own choice (the login's e-mail field) and a layer's (a dialog open at once).
    if (QWidget *focused = focusWidget(); focused && focused != this && focused->isVisible()) return;
    if (QWidget *first = design::focus_order::firstField(page)) first->setFocus(Qt::TabFocusReason);
}

QRect initialWindowGeometry(const QSize &wanted, const QRect &available) {
    // The title bar and borders are not part of the size given to resize().
    const QSize frame(16, 48);
    const QSize room = (available.size() - frame).expandedTo(QSize(1, 1));
    const QSize size = wanted.boundedTo(room);
    // move() places the frame, so the framed window is what is centred.
    const QPoint offset(qMax(0, (available.width() - size.width() - frame.width()) / 2),
                        qMax(0, (available.height() - size.height() - frame.height()) / 2));
    return QRect(available.topLeft() + offset, size);
}

void installPortugueseLocale() {
    const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(locale);
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}
