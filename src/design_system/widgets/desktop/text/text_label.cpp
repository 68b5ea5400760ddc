/*
 * Returns plain text unchanged; when Qt would take the text for markup, it escapes it inside a
 * paragraph that keeps whitespace.
 */
#include "design_system/widgets/desktop/text/text_label.h"

#include <QTextDocument>

namespace design {

QString plainToolTip(const QString &text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

} // namespace design
