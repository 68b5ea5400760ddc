/*
 * Builds a white sheet holding the text fields gallery section at 1300 pixels wide, grabs it once
 * into an image and saves a snapshot of it. It then checks every visible ValidatedTextField on the
 * sheet against that one image. Each field must sit wholly inside the sheet and must not overlap
 * any field checked before it. It must show a near-red pixel exactly when hasError() is true. At
 * least ten fields must be placed and at least four of them refused.
 */
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/text_fields/text_fields_gallery.h"
#include "design_system/widgets/desktop/text_fields/validated_text_field.h"
#include "support/widget_snapshot.h"

#include <QImage>
#include <QPalette>
#include <QWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// The whole family on one sheet: every field shows whole, none over another,
// and a field draws in red exactly when it holds a refused value. The
// picture is saved to look at.
TEST(TextFieldLook, RendersTheFamilyInItsStates) {
    ASSERT_TRUE(design::fonts::registerFonts());
    QWidget sheet;
    QPalette white = sheet.palette();
    white.setColor(QPalette::Window, Qt::white);
    sheet.setPalette(white);
    sheet.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(design::gallery::buildTextFieldsSection());
    sheet.resize(1300, sheet.sizeHint().height());
    sheet.show();
    const QImage shot = sheet.grab().toImage();
    testing_support::saveSnapshot(&sheet, QStringLiteral("text_fields"));
    const QColor red = design::palette::color(design::palette::errorRed);
    // Walks the rectangle in widget coordinates and scales each point by the image's device pixel
    // ratio to reach the grabbed pixel. A pixel counts as red when the summed absolute RGB
    // difference from errorRed is under 40; for example, 10 off on every channel sums to 30 and
    // matches.
    const auto drawsRed = [&](const QRect &r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
                if (qAbs(c.red() - red.red()) + qAbs(c.green() - red.green()) + qAbs(c.blue() - red.blue()) < 40)
                    return true;
            }
        return false;
    };

    QList<QRect> placed;
    int refused = 0;
    for (auto *field : sheet.findChildren<design::ValidatedTextField *>()) {
        if (!field->isVisible()) continue;
        // mapTo gives the field's top-left corner in sheet coordinates, so every rectangle shares
        // one frame for the containment and overlap checks.
        const QRect r(field->mapTo(&sheet, QPoint(0, 0)), field->size());
        EXPECT_TRUE(sheet.rect().contains(r)) << field->objectName().toStdString() << " is cut";
        for (const QRect &other : placed) EXPECT_FALSE(r.intersects(other)) << "two fields overlap";
        placed << r;
        EXPECT_EQ(drawsRed(r), field->hasError()) << "field at " << r.x() << "," << r.y();
        if (field->hasError()) ++refused;
    }
    EXPECT_GE(placed.size(), 10) << "the family shows its fields";
    EXPECT_GE(refused, 4) << "the sheet shows refused values";
}
