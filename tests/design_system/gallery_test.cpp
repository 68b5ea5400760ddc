#include "design_system/gallery/gallery_section.h"
#include "design_system/gallery/gallery_window.h"
#include "support/widget_snapshot.h"

#include <gtest/gtest.h>

using namespace design::gallery;

TEST(Gallery, RendersEverySectionToAPicture) {
    GalleryWindow window;
    window.resize(1360, 900);
    window.show();
    QStringList expected;
    for (const GallerySection &s : gallerySections()) expected << s.title;
    EXPECT_EQ(window.sectionTitles(), expected);

    // The picture is saved to look at.
    QWidget *page = window.page();
    page->resize(page->width(), page->sizeHint().height());
    testing_support::saveSnapshot(page, QStringLiteral("design_gallery"));
}
