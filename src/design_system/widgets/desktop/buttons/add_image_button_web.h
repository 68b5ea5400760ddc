#pragma once

#include "design_system/look/palette.h"
#include "design_system/widgets/shared/callbacks.h"
#include "design_system/widgets/shared/feedback_rules.h"

#include <QImage>
#include <QWidget>

namespace design {

// A caption over a picture tile. The tile shows the picked image, a broken
// image for bytes that are no picture, or an add-a-photo icon when empty. The
// caller picks the picture in onTap and passes the new bytes back.
class AddImageButtonWeb : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        qreal height = 200;
        qreal width = 300;
        QString label;
        QColor labelColor;  // accepted for callers; the caption always uses the hint colour
        qreal fontSize = 14;
        QByteArray imageBytes;
        AsyncCallback onTap;
    };

    explicit AddImageButtonWeb(Inputs inputs, QWidget *parent = nullptr);
    void setInputs(Inputs inputs);
    void setImageBytes(const QByteArray &bytes);
    rules::ImageTileState state() const { return m_state; }
    QRect tileRect() const;
    QSize sizeHint() const override;

    // The design system's ring, while the keyboard gave the tile the focus.
    bool showsFocusRing() const { return m_focusRing; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_focusRing = false;
    Inputs m_in;
    rules::ImageTileState m_state = rules::ImageTileState::addPhoto;
    QImage m_image;
};

} // namespace design
