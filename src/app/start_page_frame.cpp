/*
 * Lays out the login and sign-up pages in a scroll area whose single widget is a canvas drawn by
 * the caller's painter. The frame sizes the canvas itself, positions the card on it, and repeats
 * both on every resize.
 */
#include "app/start_page_frame.h"

#include <QPainter>
#include <QScrollBar>

namespace {

class Canvas : public QWidget {
public:
    // An empty painter leaves the canvas unpainted.
    Canvas(StartPageFrame::Painter paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (m_paint) m_paint(p, this);
    }

private:
    StartPageFrame::Painter m_paint;
};

} // namespace

StartPageFrame::StartPageFrame(QRect brand, Painter paintBackground, QWidget *parent)
    : QScrollArea(parent), m_brand(brand) {
    setObjectName(QStringLiteral("startPageFrame"));
    setFrameShape(QFrame::NoFrame);
    // The canvas is not resized by the scroll area; place() gives it the size the card needs.
    setWidgetResizable(false);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *canvas = new Canvas(std::move(paintBackground), this);
    setWidget(canvas);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea#startPageFrame { background: white; border: none; }"));
}

void StartPageFrame::setCard(QWidget *card) {
    m_card = card;
    card->setParent(canvas());
    // A widget moved to a new parent is hidden by Qt, so it is shown again here.
    card->show();
    place();
}

QRect StartPageFrame::cardPlace(const QSize &room, const QSize &card, const QRect &brand) {
    // With room 800x300, card 400x280 and brand (0,0,200,80), the centred place is x 200, y 10; it
    // meets the brand's clear zone, which reaches x 215, and 216 + 400 + 16 = 632 fits in 800, so
    // the card moves to x 216.
    QRect at(QPoint((room.width() - card.width()) / 2, (room.height() - card.height()) / 2), card);
    const QRect keptClear = brand.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    if (at.intersects(keptClear)) {
        // Beside the brand when the room is wide enough, else under it.
        const int beside = keptClear.right() + 1;
        if (beside + card.width() + kMargin <= room.width()) at.moveLeft(qMax(at.left(), beside));
        else at.moveTop(qMax(at.top(), keptClear.bottom() + 1));
    }
    // Applied after the brand check, so a card larger than the room still starts a margin from the
    // top-left edges and scrolls beyond.
    at.moveLeft(qMax(kMargin, at.left()));
    at.moveTop(qMax(kMargin, at.top()));
    return at;
}

QSize StartPageFrame::canvasSize(const QSize &room, const QRect &cardPlace) {
    return room.expandedTo(QSize(cardPlace.right() + 1 + kMargin, cardPlace.bottom() + 1 + kMargin));
}

void StartPageFrame::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    place();
}

void StartPageFrame::place() {
    if (!m_card) {
        canvas()->resize(viewport()->size());
        return;
    }
    // The room without the scroll bars the card would make appear.
    QSize room = size();
    QRect at = cardPlace(room, m_card->size(), m_brand);
    QSize needed = canvasSize(room, at);
    if (needed.height() > room.height()) room.rwidth() -= verticalScrollBar()->sizeHint().width();
    if (needed.width() > room.width()) room.rheight() -= horizontalScrollBar()->sizeHint().height();
    at = cardPlace(room, m_card->size(), m_brand);
    needed = canvasSize(room, at);
    canvas()->resize(needed);
    m_card->move(at.topLeft());
}
