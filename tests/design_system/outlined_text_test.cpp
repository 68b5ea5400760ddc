/*
 * Tests the outlined text widgets and the body app bar. It covers table rows whose rounded corners
 * depend on their first and last flags, the single-pixel line between stacked rows, eliding of a
 * long value, and the fixed-height justified information box. It also checks the app bar's fixed
 * title, its subtitle and its back callback. Each widget is built from an options struct with
 * designated initializers, sized or shown, and then checked through its geometry, its accessors or
 * its grabbed pixels.
 */
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/bars/body_app_bar_web.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/outlined_information_text.h"
#include "design_system/widgets/desktop/text/outlined_table_text.h"
#include "design_system/widgets/desktop/text/wrapped_text.h"
#include "support/widget_snapshot.h"

#include <QImage>
#include <QPainterPath>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace design;


TEST(OutlinedTableText, ThreeRowsDrawOneTableWithRoundedOuterCorners) {
    QWidget table;
    auto *rows = new QVBoxLayout(&table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // isFirst alone gives top corners, isLast alone gives bottom corners, neither gives none, and
    // both give all four.
    auto *first = new OutlinedTableText({.isFirst = true, .label = QStringLiteral("Veículo: "), .value = QStringLiteral("Volvo FH")});
    auto *middle = new OutlinedTableText({.label = QStringLiteral("Status: "), .value = QStringLiteral("Pago")});
    auto *last = new OutlinedTableText({.isLast = true, .label = QStringLiteral("Pix expira em: "), .value = QStringLiteral("02/06/2024")});
    for (auto *r : {first, middle, last}) rows->addWidget(r);
    table.resize(400, 120);
    table.show();
    EXPECT_EQ(first->corners(), format::RowCorners::top);
    EXPECT_EQ(middle->corners(), format::RowCorners::none);
    EXPECT_EQ(last->corners(), format::RowCorners::bottom);
    // Each row is 40 high, so the first row covers y 0 to 39 of the table and the second starts at
    // 40.
    for (auto *r : {first, middle, last}) EXPECT_EQ(r->height(), 40);

    // Rounded corners leave their very corner outside the outline; square ones keep it.
    const auto cornerInside = [](const OutlinedTableText *r, bool top, bool left) {
        const QRectF b = r->outline().boundingRect();
        // The probe sits half a pixel inside a corner of the outline's bounding box; a rounded
        // corner's curve leaves that point out.
        const QPointF p(left ? b.left() + 0.5 : b.right() - 0.5, top ? b.top() + 0.5 : b.bottom() - 0.5);
        return r->outline().contains(p);
    };
    EXPECT_FALSE(cornerInside(first, true, true));
    EXPECT_FALSE(cornerInside(first, true, false));
    EXPECT_TRUE(cornerInside(first, false, true));
    EXPECT_TRUE(cornerInside(first, false, false));
    for (bool top : {true, false})
        for (bool left : {true, false}) EXPECT_TRUE(cornerInside(middle, top, left));
    EXPECT_TRUE(cornerInside(last, true, true));
    EXPECT_FALSE(cornerInside(last, false, true));
    EXPECT_FALSE(cornerInside(last, false, false));

    // Between two rows the line stays one pixel: the row below leaves out its top edge.
    const QImage shot = table.grab().toImage();
    // Column 200 is the middle of the 400-wide table; a red value below 240 counts as the
    // outline's ink.
    const auto isLine = [&](int y) { return shot.pixelColor(200, y).red() < 240; };
    // Row one's bottom edge is at 39; row two leaves out its top edge at 40, and 41 lies inside
    // it.
    EXPECT_TRUE(isLine(39));
    EXPECT_FALSE(isLine(40));
    EXPECT_FALSE(isLine(41));
    testing_support::saveSnapshot(&table, QStringLiteral("outlined_table"));

    OutlinedTableText single({.isFirst = true, .isLast = true, .label = QStringLiteral("Valor: "),
                              .value = QStringLiteral("R$ 1.234,50")});
    single.resize(300, 40);
    // The corners follow from the flags alone; this row is never shown.
    EXPECT_EQ(single.corners(), format::RowCorners::all);
    for (bool top : {true, false})
        for (bool left : {true, false}) EXPECT_FALSE(cornerInside(&single, top, left));
}

TEST(OutlinedTableText, LongValueIsCutOnOneLine) {
    OutlinedTableText row({.isFirst = true, .label = QStringLiteral("Status: "),
                           .value = QStringLiteral("Aguardando a confirmação do pagamento pela instituição financeira")});
    // At 260 pixels the label and the value cannot both fit, so the label stays whole and the
    // value is elided with "…" without passing the row's right edge.
    row.resize(260, 40);
    row.show();
    EXPECT_EQ(row.labelView()->shownText(), QStringLiteral("Status: "));
    EXPECT_TRUE(row.valueView()->shownText().endsWith(QStringLiteral("…")));
    EXPECT_LE(row.valueView()->geometry().right(), row.width());
}

TEST(OutlinedInformationText, FixedHeightJustifiedAndNotScrolled) {
    QString text;
    for (int i = 0; i < 40; ++i) text += QStringLiteral("Texto longo da observação do frete. ");
    OutlinedInformationText info({.height = 500, .text = text});
    info.resize(500, 500);
    info.show();
    // The widget ends up 200 high even though the options ask for 500.
    EXPECT_EQ(info.height(), 200);
    EXPECT_EQ(info.textView()->alignment(), Qt::AlignJustify);
    // The text is inset 15 pixels on each side: 500 − 30 = 470 wide and 200 − 30 = 170 high.
    EXPECT_EQ(info.textView()->geometry(), QRect(15, 15, 470, 170));
    testing_support::saveSnapshot(&info, QStringLiteral("outlined_information_text"));
}

TEST(BodyAppBarWeb, FixedTitleStepSubtitleAndBack) {
    int backs = 0;
    BodyAppBarWeb bar({.width = 1000, .height = 120, .title = QStringLiteral("Outro"),
                       .subtitle = QStringLiteral("Dados da empresa"), .onBack = [&] { ++backs; }});
    bar.show();
    // The bar is 84 high whatever height is asked for, and its title reads "Criar Conta" rather
    // than the title given in the options.
    EXPECT_EQ(bar.size(), QSize(1000, 84));
    EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("Criar Conta"));
    // Shown text equal to the full text means the title is not elided.
    EXPECT_EQ(bar.titleLabel()->shownText(), QStringLiteral("Criar Conta"));
    EXPECT_EQ(bar.subtitleLabel()->text(), QStringLiteral("Dados da empresa"));
    EXPECT_LE(bar.subtitleLabel()->geometry().bottom(), 84);
    // Clicking the back button runs onBack exactly once.
    QTest::mouseClick(bar.backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    testing_support::saveSnapshot(&bar, QStringLiteral("body_app_bar"));
}
