#include "design_system/widgets/shared/scroll_bar_clearance.h"

#include <QChildEvent>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace design {

namespace {

const char *const kClearanceProperty = "design.scrollBarClearance";
// The style sheet this class gave the bar, so that one given elsewhere is told apart.
const char *const kSheetProperty = "design.scrollBarClearanceSheet";

// How much of a vertical bar's end lies under `floating` (in the bar's
// coordinates) or within `gap` above it.
int overlapAtTheEnd(const QScrollBar *bar, const QRect &floating, int gap) {
    if (floating.right() < 0 || floating.left() >= bar->width()) return 0;
    const int from = floating.top() - gap;
    if (floating.bottom() < 0 || from >= bar->height()) return 0;
    return std::clamp(bar->height() - from, 0, bar->height());
}

void giveClearance(QScrollBar *bar, int clearance) {
    if (ScrollBarClearance::clearanceOf(bar) == clearance) return;
    if (bar->styleSheet() != bar->property(kSheetProperty).toString()) return;
    const QString sheet =
        clearance == 0 ? QString() : QStringLiteral("QScrollBar:vertical { margin-bottom: %1px; }").arg(clearance);
    bar->setProperty(kClearanceProperty, clearance);
    bar->setProperty(kSheetProperty, sheet);
    bar->setStyleSheet(sheet);
}

} // namespace

ScrollBarClearance::ScrollBarClearance(QWidget *area, QWidget *floating, int gap, QObject *parent)
    : QObject(parent), _area(area), _floating(floating), _gap(gap) {
    watch(area);
    floating->installEventFilter(this);
    scheduleCheck();
}

int ScrollBarClearance::clearanceOf(const QScrollBar *bar) { return bar->property(kClearanceProperty).toInt(); }

void ScrollBarClearance::watch(QWidget *widget) {
    widget->installEventFilter(this);
    _added.append(widget);
    // Children it already has are built: their bars are known at once.
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        child->installEventFilter(this);
        if (auto *bar = qobject_cast<QScrollBar *>(child); bar && !_bars.contains(bar)) _bars.append(bar);
    }
}

bool ScrollBarClearance::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        // A widget is told its parent while it is being built: watched from
        // then on, its own children are met here in turn.
        if (QObject *child = static_cast<QChildEvent *>(event)->child();
            watched != _floating && child->isWidgetType()) {
            watch(static_cast<QWidget *>(child));
            scheduleCheck();
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        scheduleCheck();
        break;
    default:
        break;
    }
    return false;
}

// Many moves come at once (a layout pass, a scroll step): the bars are looked
// at once after them.
void ScrollBarClearance::scheduleCheck() {
    if (_checkPending) return;
    _checkPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _checkPending = false;
            checkBars();
        },
        Qt::QueuedConnection);
}

void ScrollBarClearance::checkBars() {
    if (!_area || !_floating) return;
    const bool floatingShown = _floating->isVisible();
    QWidget *window = _floating->window();
    const QPoint floatingAt = _floating->mapTo(window, QPoint());
    for (const QPointer<QObject> &added : std::exchange(_added, {}))
        if (auto *bar = qobject_cast<QScrollBar *>(added.data()); bar && !_bars.contains(bar)) _bars.append(bar);
    _bars.removeIf([this](const QPointer<QScrollBar> &bar) { return !bar || !_area->isAncestorOf(bar); });
    for (QScrollBar *bar : std::as_const(_bars)) {
        if (bar->orientation() != Qt::Vertical || !bar->isVisible()) continue;
        int clearance = 0;
        if (floatingShown && bar->window() == window) {
            const QRect floating(floatingAt - bar->mapTo(window, QPoint()), _floating->size());
            clearance = overlapAtTheEnd(bar, floating, _gap);
        }
        giveClearance(bar, clearance);
    }
}

} // namespace design
