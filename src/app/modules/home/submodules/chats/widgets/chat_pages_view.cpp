/*
 * Lays pages out side by side, with each page's x taken from the fractional page index _position.
 * A page's widget is built only when the view moves to it. During a slide, a QVariantAnimation
 * drives _position, places the pages on each value and calls settle() when it ends. jumpToPage
 * sets the position directly and settles at once. settle() deletes every page but the target.
 */
#include "app/modules/home/submodules/chats/widgets/chat_pages_view.h"

#include <QResizeEvent>
#include <QVariantAnimation>
#include <cmath>

namespace {
// One scale shared by every view; a scale of 0 turns every slide into a jump.
qreal &animationScale() {
    static qreal scale = 1.0;
    return scale;
}
} // namespace

void ChatPagesView::setAnimationScale(qreal scale) { animationScale() = scale; }

ChatPagesView::ChatPagesView(QList<PageFactory> pages, QWidget *parent)
    : QWidget(parent), _factories(std::move(pages)), _animation(new QVariantAnimation(this)) {
    // One empty slot per factory, so _widgets and _factories share indices.
    for (int i = 0; i < _factories.size(); ++i) _widgets.append(nullptr);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _position = v.toReal();
        place();
    });
    connect(_animation, &QVariantAnimation::finished, this, [this] { settle(); });
    // Page 0 starts built and in view, matching the defaults of _position and _target.
    ensurePage(0);
    place();
}

QWidget *ChatPagesView::pageWidget(int index) const {
    return index >= 0 && index < _widgets.size() ? _widgets[index] : nullptr;
}

bool ChatPagesView::isAnimating() const { return _animation->state() == QAbstractAnimation::Running; }

void ChatPagesView::ensurePage(int index) {
    if (index < 0 || index >= _widgets.size() || _widgets[index]) return;
    QWidget *w = _factories[index]();
    w->setParent(this);
    _widgets[index] = w;
    w->show();
}

void ChatPagesView::jumpToPage(int index) {
    if (index < 0 || index >= _widgets.size()) return;
    _animation->stop();
    // Compared before _target is overwritten; jumping to the page already targeted emits no
    // pageChanged but still settles.
    const bool changed = index != _target;
    _target = index;
    ensurePage(index);
    _position = index;
    place();
    if (changed) Q_EMIT pageChanged(index);
    settle();
}

void ChatPagesView::animateToPage(int index, int durationMs, QEasingCurve curve) {
    if (index < 0 || index >= _widgets.size()) return;
    const int duration = int(std::lround(durationMs * animationScale()));
    // Adding 1 to both sides keeps qFuzzyCompare usable when the index is 0. Example: 300 ms at
    // scale 0.001 rounds to 0 and jumps.
    if (duration <= 0 || qFuzzyCompare(_position + 1, index + 1.0)) {
        jumpToPage(index);
        return;
    }
    _animation->stop();
    const bool changed = index != _target;
    _target = index;
    ensurePage(index);
    // Starts from the current position, so an interrupted slide continues from where it stopped.
    _animation->setStartValue(_position);
    _animation->setEndValue(qreal(index));
    _animation->setDuration(duration);
    _animation->setEasingCurve(curve);
    if (changed) Q_EMIT pageChanged(index);
    _animation->start();
}

void ChatPagesView::settle() {
    // Pages out of view are discarded with their state.
    for (int i = 0; i < _widgets.size(); ++i) {
        if (i == _target || !_widgets[i]) continue;
        _widgets[i]->hide();
        _widgets[i]->deleteLater();
        _widgets[i] = nullptr;
    }
    Q_EMIT settled(_target);
}

void ChatPagesView::place() {
    const int w = width();
    for (int i = 0; i < _widgets.size(); ++i) {
        if (!_widgets[i]) continue;
        // Example: width 800 and _position 0.25 put page 0 at x -200 and page 1 at x 600.
        const int x = int(std::lround((i - _position) * w));
        _widgets[i]->setGeometry(x, 0, w, height());
    }
}

void ChatPagesView::resizeEvent(QResizeEvent *) { place(); }
