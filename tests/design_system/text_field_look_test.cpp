#include "design_system/look/fonts.h"
#include "design_system/widgets/desktop/text_fields/text_fields_gallery.h"
#include "support/widget_snapshot.h"

#include <QImage>
#include <QPalette>
#include <QWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// The whole family on one sheet, to look at.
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
    const QImage shot(testing_support::saveSnapshot(&sheet, QStringLiteral("text_fields")));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.height(), 500);
}
