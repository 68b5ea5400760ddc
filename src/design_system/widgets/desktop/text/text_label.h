#pragma once

#include <QLabel>

namespace design {

// The program's label: plain text unless a screen asks otherwise. QLabel's
// automatic format takes any text with a tag for markup, so a name or a
// message from a record could restyle the screen or make it load a file;
// a screen that composes markup itself sets Qt::RichText on escaped parts.
class TextLabel : public QLabel {
public:
    explicit TextLabel(QWidget *parent = nullptr) : QLabel(parent) { setTextFormat(Qt::PlainText); }
    explicit TextLabel(const QString &text, QWidget *parent = nullptr) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setText(text);
    }
};

// A tool tip that shows text from a record as it is: tool tips take any text
// with a tag for markup, so such text goes escaped inside a paragraph.
QString plainToolTip(const QString &text);

} // namespace design
