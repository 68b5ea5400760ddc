#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QScrollBar;
class QWidget;

namespace design {

// Keeps every vertical scroll bar inside an area clear of a widget floating over the
// area (the home page's support button in its corner): a bar that would run
// under it ends `gap` pixels before it, and has its whole length back once it
// no longer meets it. The area's pages come and go, so the bars are looked at
// again whenever a widget in the area, the area or the floating widget is
// shown, moved or resized. A bar with a style sheet of its own is left alone.
class ScrollBarClearance : public QObject {
public:
    ScrollBarClearance(QWidget *area, QWidget *floating, int gap, QObject *parent = nullptr);

    // The length taken off the bar's end for the floating widget (0: none).
    static int clearanceOf(const QScrollBar *bar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);
    void scheduleCheck();
    void checkBars();

    QPointer<QWidget> _area;
    QPointer<QWidget> _floating;
    int _gap;
    bool _checkPending = false;
    // The bars met so far, and the widgets added since the last look, which
    // were still being built when they were met: a look walks these, never
    // the whole area, so a list building or scrolling its rows stays cheap.
    QList<QPointer<QScrollBar>> _bars;
    QList<QPointer<QObject>> _added;
};

} // namespace design
