/*
 * Builds the gallery window: a scroll area whose page holds a header bar and one white card per
 * GallerySection. The constructor runs every section builder at once, so all components exist as
 * soon as the window does. OverlayHost::install(this) is called on the window before the page is
 * built. sectionTitles recovers the titles from the built cards through their "sectionTitle"
 * property.
 */
#include "design_system/gallery/gallery_window.h"

#include "design_system/gallery/gallery_section.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace design::gallery {
namespace {

// The transparent background lets the header's blue or the card's white show behind the text.
QLabel *label(const QString &text, const QFont &font, const QString &color) {
    auto *l = new QLabel(text);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return l;
}

// Builds an 84 px blue bar. The logo is scaled into 48×48 with its aspect ratio kept. Stretches
// above and below the two stacked titles center them vertically, and the stretch before the
// tagline pushes it to the right edge.
QWidget *header() {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("galleryHeader"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#galleryHeader { background: #263A96; }"));
    bar->setFixedHeight(84);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(40, 0, 40, 0);
    layout->setSpacing(14);
    auto *mark = new QLabel;
    mark->setPixmap(brand::pixmap(brand::kLogoBlue).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(mark);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addStretch();
    titles->addWidget(label(QStringLiteral("DROVANA"), fonts::logoFont(24), QStringLiteral("#FFFFFF")));
    titles->addWidget(label(QStringLiteral("Sistema de design"), fonts::font(13, 500), QStringLiteral("#FFB23F")));
    titles->addStretch();
    layout->addLayout(titles);
    layout->addStretch();
    layout->addWidget(label(QStringLiteral("Componentes, estados e cores do aplicativo"), fonts::font(13),
                            QStringLiteral("rgba(255,255,255,0.75)")));
    return bar;
}

// The object-name selector keeps the border and radius on the card alone. WA_StyledBackground is
// needed for a plain QWidget to paint its stylesheet background. The builder runs here, once per
// card.
QWidget *card(const GallerySection &section) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("gallerySection"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#gallerySection { background: white; border: 1px solid #E3E5EC; border-radius: 14px; }"));
    box->setProperty("sectionTitle", section.title);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(28, 22, 28, 26);
    layout->setSpacing(4);
    layout->addWidget(label(section.title, fonts::font(18, 600), QStringLiteral("#131313")));
    layout->addWidget(label(section.description, fonts::font(13), QStringLiteral("#7F7F81")));
    layout->addSpacing(16);
    layout->addWidget(section.build());
    return box;
}

} // namespace

// m_page starts without a parent; setWidget below makes the scroll area its owner.
GalleryWindow::GalleryWindow(QWidget *parent) : QWidget(parent), m_scroll(new QScrollArea(this)), m_page(new QWidget) {
    setWindowTitle(QStringLiteral("Drovana · Sistema de design"));
    setObjectName(QStringLiteral("galleryWindow"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#galleryWindow, #galleryPage { background: #F3F4F8; }"
                                 "QScrollArea { border: none; background: #F3F4F8; }"));
    OverlayHost::install(this);

    m_page->setObjectName(QStringLiteral("galleryPage"));
    auto *pageLayout = new QVBoxLayout(m_page);
    pageLayout->setContentsMargins(0, 0, 0, 40);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(header());
    auto *sections = new QVBoxLayout;
    sections->setContentsMargins(40, 28, 40, 0);
    sections->setSpacing(20);
    for (const GallerySection &section : gallerySections()) sections->addWidget(card(section));
    pageLayout->addLayout(sections);
    pageLayout->addStretch();

    m_scroll->setWidget(m_page);
    // A resizable widget makes the page follow the viewport's width, while a page taller than the
    // viewport scrolls vertically.
    m_scroll->setWidgetResizable(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    resize(1360, 900);
}

// findChildren searches all descendants recursively, so any widget with the object name
// "gallerySection" contributes its property. The order follows findChildren's traversal.
QStringList GalleryWindow::sectionTitles() const {
    QStringList titles;
    for (QWidget *w : m_page->findChildren<QWidget *>(QStringLiteral("gallerySection")))
        titles << w->property("sectionTitle").toString();
    return titles;
}

} // namespace design::gallery
