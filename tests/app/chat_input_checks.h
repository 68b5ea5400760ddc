#pragma once

#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace testing_support {

// A message of five wrapped lines shows whole: the chat input grows to hold
// them inside whatever holds it, and only a sixth line would scroll.
inline void expectTheFieldGrowsToShowFiveLines(design::TextTextFieldWeb *field, design::TextController *text) {
    const int oneLine = field->height();
    QString typed;
    for (int words = 0; field->textLineCount() < 5 && words < 500; ++words) {
        typed += QStringLiteral("palavra ");
        text->setText(typed);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(field->textLineCount(), 5) << "the text wraps onto five lines";
    QCoreApplication::processEvents();
    EXPECT_GT(field->height(), oneLine + 3 * QFontMetrics(field->textEdit()->font()).lineSpacing());
    EXPECT_EQ(field->textEdit()->verticalScrollBar()->maximum(), 0) << "all five lines in sight";
    EXPECT_EQ(field->visibleRegion().boundingRect(), field->rect()) << "nothing of the field cut";
}

} // namespace testing_support
