#pragma once

#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/shared/keyed_rows.h"

#include <functional>

#include <QList>
#include <QStackedWidget>

class QVBoxLayout;

namespace complaints {

// Where a screen shows a read: the ring spinner while it runs, the message
// panel for an error or an empty result, or a scrolling list of rows.
class ReadView : public QStackedWidget {
    Q_OBJECT
public:
    enum class State { loading, panel, list };
    // Room kept at the list's right, between the rows and the scroll bar.
    static constexpr int kListRightMargin = 8;

    explicit ReadView(int spinnerSize, QWidget *parent = nullptr);

    void showLoading();
    void showPanel(design::MessageWidgetHandler::Inputs inputs);
    // A read that failed: its title, the error's text and "Recarregar", which calls retry.
    void showFailure(const QString &title, const QString &message, design::AsyncCallback retry);
    // Takes the rows; each is placed with `above` and `below` pixels around it.
    // A row already shown and given again stays as it is.
    void showRows(const QList<QWidget *> &rows, int above, int below);

    // A long list of rows of one height: only those in view and a margin
    // are built, by `build` from their index, as the list scrolls.
    void showWindowed(int count, int rowHeight, int spacing, std::function<QString(int)> key,
                      std::function<QWidget *(int)> build);
    // The same kind of list kept across reads (its rows, scroll position and
    // state stay for the items that did not change): the window for rows of
    // this shape, now shown; the caller gives it its rows (WindowedRows).
    design::RowWindow *showKeptWindow(int rowHeight, int spacing, QMargins insets);

    State state() const { return _state; }
    design::MessageWidgetHandler *panel() const { return _panel; }
    // The rows shown (of a windowed list, those built).
    QList<QWidget *> rows() const;

private:
    State _state = State::loading;
    QWidget *_loading;
    QWidget *_panelSlot;
    design::MessageWidgetHandler *_panel = nullptr;
    QWidget *_listBody;
    QVBoxLayout *_listLayout;
    QList<QWidget *> _rows;
    design::RowWindow *_window = nullptr;
    design::RowWindow *_keptWindow = nullptr;
};

} // namespace complaints
