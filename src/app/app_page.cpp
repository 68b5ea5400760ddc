#include "app/app_page.h"

#include "design_system/overlay/overlay_host.h"
#include "platform/router/router.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVBoxLayout>

AppPage::AppPage(std::shared_ptr<platform::router::Module> root, QWidget *parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Drovana"));
    setMinimumSize(800, 600);
    resize(1366, 768);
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
    }
}

void installPortugueseLocale() {
    const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(locale);
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}
