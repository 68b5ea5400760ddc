#pragma once

#include <QWidget>

namespace design {

class WrappedText;

// A long text in a white bordered panel of fixed height: justified and
// wrapping; what does not fit is not scrolled.
class OutlinedInformationText : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        qreal height = 200;  // accepted; the panel is always 200 high
        QString text{};
    };

    static constexpr int kHeight = 200;

    explicit OutlinedInformationText(Inputs inputs, QWidget *parent = nullptr);
    const WrappedText *textView() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    WrappedText *m_text;
};

} // namespace design
