/*
 * Shows one of several pages of a read in a stack. The constructor adds three fixed pages in
 * order: a centred spinner at index 0, a slot for one message panel at index 1, and a scroll area
 * whose list body holds row holders above a trailing stretch at index 2. showFailure builds an
 * error panel through showPanel. showRows reuses the holders of rows given again and deletes the
 * rest. showWindowed replaces its RowWindow on every call, while showKeptWindow creates one once
 * and keeps it. rows() answers from whichever of these lists is the current page.
 */
#include <QHash>
#include <QSet>
#include <QVariant>
#include "app/modules/home/submodules/complaints/widgets/read_view.h"

#include "design_system/look/palette.h"
#include "design_system/widgets/shared/loading_widget.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace complaints {

using namespace design;

// The order of the three addWidget calls matters: showLoading, showPanel and showRows switch by
// index 0, 1 and 2. The row windows added later come after these and are chosen by widget instead.
ReadView::ReadView(int spinnerSize, QWidget *parent) : QStackedWidget(parent) {
    _loading = new QWidget(this);
    auto *loading = new QVBoxLayout(_loading);
    loading->addWidget(new LoadingWidget(spinnerSize, palette::color(palette::primaryBlue), _loading), 0, Qt::AlignCenter);
    addWidget(_loading);

    _panelSlot = new QWidget(this);
    // The layout is created only so showPanel can reach it through layout(); zero margins let the
    // panel fill the slot.
    new QVBoxLayout(_panelSlot);
    _panelSlot->layout()->setContentsMargins(0, 0, 0, 0);
    addWidget(_panelSlot);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // its frame is no stop; focus inside scrolls it
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _listBody = new QWidget;
    _listLayout = new QVBoxLayout(_listBody);
    _listLayout->setContentsMargins(0, 0, kListRightMargin, 0);
    _listLayout->setSpacing(0);
    // The stretch must stay the last item: showRows strips every item but the last and inserts
    // rows before it, so rows pack to the top.
    _listLayout->addStretch(1);
    scroll->setWidget(_listBody);
    addWidget(scroll);
    showLoading();
}

void ReadView::showLoading() {
    _state = State::loading;
    setCurrentIndex(0);
}

void ReadView::showPanel(MessageWidgetHandler::Inputs inputs) {
    // The old panel is deleted by deferred deletion on the event loop, not at once; only the
    // newest panel is kept in _panel.
    if (_panel) _panel->deleteLater();
    _panel = new MessageWidgetHandler(std::move(inputs), _panelSlot);
    _panelSlot->layout()->addWidget(_panel);
    _state = State::panel;
    setCurrentIndex(1);
}

void ReadView::showFailure(const QString &title, const QString &message, AsyncCallback retry) {
    showPanel({.title = title,
               .message = message,
               .handlerType = HandlerType::error,
               .showButton = true,
               .buttonLabel = QStringLiteral("Recarregar"),
               .onPressed = std::move(retry)});
}

void ReadView::showRows(const QList<QWidget *> &rows, int above, int below) {
    // A row given again keeps its holder; only the others are deleted.
    const QSet<QWidget *> again(rows.cbegin(), rows.cend());
    // Maps each row given again to the holder it already sits in, so that holder is moved rather
    // than rebuilt.
    QHash<QWidget *, QWidget *> holderOf;
    // count() > 1 leaves the trailing stretch in place; takeAt(0) empties the list from the front.
    while (_listLayout->count() > 1) {
        QLayoutItem *item = _listLayout->takeAt(0);
        QWidget *holder = item->widget();
        // Deleting the layout item leaves its widget alive; the holder is kept or deleted just
        // below.
        delete item;
        QWidget *row = holder ? holder->property("readViewRow").value<QWidget *>() : nullptr;
        // A deleted holder takes its row with it, since the row is its child. Example: with A and
        // B shown, showRows({B, C}) deletes A's holder and A, moves B's holder, and builds a
        // holder for C.
        if (row && again.contains(row)) holderOf.insert(row, holder);
        else delete holder;
    }
    _rows.clear();
    int at = 0;
    for (QWidget *row : rows) {
        QWidget *holder = holderOf.value(row);
        if (!holder) {
            holder = new QWidget(_listBody);
            holder->setProperty("readViewRow", QVariant::fromValue(row));
            auto *l = new QVBoxLayout(holder);
            // Only new holders get these margins; a reused holder keeps the above and below of the
            // call that made it.
            l->setContentsMargins(0, above, 0, below);
            row->setParent(holder);
            l->addWidget(row);
        }
        // The insert position counts up from 0, so holders follow the order of rows and stay
        // before the stretch.
        _listLayout->insertWidget(at++, holder);
        _rows.append(row);
    }
    _state = State::list;
    setCurrentIndex(2);
}

void ReadView::showWindowed(int count, int rowHeight, int spacing, std::function<QString(int)> key,
                            std::function<QWidget *(int)> build) {
    // A new list of another shape replaces the old window.
    if (_window) {
        // The old window and its rows are deleted at once, and the new window is added at the end
        // of the stack.
        removeWidget(_window);
        delete _window;
    }
    _window = new RowWindow(rowHeight, spacing, this);
    _window->setInsets(QMargins(0, 0, kListRightMargin, 0));
    _window->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _window->setBuilder(std::move(build));
    addWidget(_window);
    QList<QString> keys;
    keys.reserve(count);
    // key is called for every index up front, while build is left to the window.
    for (int i = 0; i < count; ++i) keys.append(key(i));
    _window->setKeys(keys);
    _state = State::list;
    setCurrentWidget(_window);
}

RowWindow *ReadView::showKeptWindow(int rowHeight, int spacing, QMargins insets) {
    // The kept window is built on the first call only; later calls reuse it and ignore new
    // rowHeight, spacing and insets.
    if (!_keptWindow) {
        _keptWindow = new RowWindow(rowHeight, spacing, this);
        _keptWindow->setInsets(insets);
        _keptWindow->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        addWidget(_keptWindow);
    }
    _state = State::list;
    setCurrentWidget(_keptWindow);
    return _keptWindow;
}

// On the loading or panel page this still returns the rows of the last showRows call, since
// nothing clears _rows there.
QList<QWidget *> ReadView::rows() const {
    if (_keptWindow && currentWidget() == _keptWindow) return _keptWindow->rows();
    if (_window && currentWidget() == _window) return _window->rows();
    return _rows;
}

} // namespace complaints
