#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace design::gallery {

// One block of the gallery page. To show a new component family, write a
// builder (see gallery_widgets.h for the small layout helpers) and add one
// line to gallerySections() in gallery_sections.cpp.
struct GallerySection {
    QString title;
    QString description;
    std::function<QWidget *()> build;
};

QList<GallerySection> gallerySections();

// The builders of this design system's families.
QWidget *buildPaletteSection();
QWidget *buildTypographySection();
QWidget *buildIconsSection();
QWidget *buildBrandImagesSection();
QWidget *buildButtonsSection();
QWidget *buildSwitchesAndDropdownsSection();
QWidget *buildImageTileSection();
QWidget *buildToastsSection();
QWidget *buildLoadingSection();
QWidget *buildDecisionSection();
QWidget *buildMessagePanelSection();

} // namespace design::gallery
