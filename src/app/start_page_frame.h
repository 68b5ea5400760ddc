#pragma once

#include <QScrollArea>
#include <functional>

class QPainter;

// The frame of the login and sign-up pages: the page's background with the
// brand in the top-left corner, and the page's card over it. The card is
// centred, moved clear of the brand where it would cover it, and kept a
// margin from the edges; a window too small for it (a screen at 150 % or
// 200 %) scrolls, so the whole card can always be reached.
class StartPageFrame : public QScrollArea {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &painter, QWidget *canvas)>;

    StartPageFrame(QRect brand, Painter paintBackground, QWidget *parent);

    // Puts the card on the frame; the frame places it from now on.
    void setCard(QWidget *card);
    QWidget *canvas() const { return widget(); }

    static constexpr int kMargin = 16;
    // The card's place in a canvas for a view of size room; the canvas is
    // the room grown to hold the card with its margin.
    static QRect cardPlace(const QSize &room, const QSize &card, const QRect &brand);
    static QSize canvasSize(const QSize &room, const QRect &cardPlace);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QRect m_brand;
    QWidget *m_card = nullptr;
};
