/*
 * Renders the gallery window and checks that its section titles equal gallerySections() in the
 * same order. It then checks the laid-out page: each section card, found by the object name
 * "gallerySection", lies inside the page and below the one before it, and its body lies inside the
 * card and draws visible pixels.
 */
#include "design_system/gallery/gallery_section.h"
#include "design_system/gallery/gallery_window.h"
#include "support/widget_snapshot.h"

#include <QImage>
#include <QLayout>
#include <gtest/gtest.h>

using namespace design::gallery;

TEST(Gallery, RendersEverySectionToAPicture) {
    GalleryWindow window;
    window.resize(1360, 900);
    window.show();
    QStringList expected;
    for (const GallerySection &s : gallerySections()) expected << s.title;
    EXPECT_EQ(window.sectionTitles(), expected);

    // Each section shows whole, below the one before it, and draws its
    // family in its body. The picture is saved to look at.
    QWidget *page = window.page();
    page->resize(page->width(), page->sizeHint().height());
    // The page is grabbed once, after it is grown to its size hint, and every pixel check reads
    // from this image.
    const QImage shot = page->grab().toImage();
    testing_support::saveSnapshot(page, QStringLiteral("design_gallery"));
    const QList<QWidget *> cards = page->findChildren<QWidget *>(QStringLiteral("gallerySection"));
    ASSERT_EQ(cards.size(), expected.size());
    // Starting at -1 lets a first card whose top is 0 pass the below-the-previous check.
    int above = -1;
    for (QWidget *card : cards) {
        const std::string title = card->property("sectionTitle").toString().toStdString();
        const QRect r(card->mapTo(page, QPoint(0, 0)), card->size());
        EXPECT_TRUE(page->rect().contains(r)) << title << " is cut";
        EXPECT_GT(r.top(), above) << title << " is over the section above";
        above = r.bottom();
        // The body is the card's last item, under its title and description.
        QLayoutItem *last = card->layout()->itemAt(card->layout()->count() - 1);
        ASSERT_TRUE(last && last->widget()) << title;
        const QRect body(last->widget()->mapTo(page, QPoint(0, 0)), last->widget()->size());
        EXPECT_TRUE(r.contains(body)) << title << "'s family leaves its card";
        int drawn = 0;
        // Samples every second pixel in both directions and counts those that are not white; the
        // point is scaled by the device pixel ratio because the grabbed image is in device pixels,
        // and more than 50 such samples are needed.
        for (int y = body.top(); y <= body.bottom(); y += 2)
            for (int x = body.left(); x <= body.right(); x += 2)
                if (shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio()) != QColor(Qt::white)) ++drawn;
        EXPECT_GT(drawn, 50) << title << " draws nothing";
    }
}
