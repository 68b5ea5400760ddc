#pragma once

#include "core/models/chats/message_model.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QScrollArea;

namespace design {

// A chat thread: the messages in time order, the newest at the bottom, each
// day's first message under its day separator (DateMessageCard, otherwise
// MessageCardWeb). It opens at the newest messages and builds older rows as
// the view nears its top, measuring each row once, so scrolling back through
// a long chat costs only the rows it adds; rows out of view are hidden. A new
// snapshot touches only the messages that changed, and a new message goes in
// at its place without sorting the thread again. The view follows new
// messages while it is at the bottom, or when the user sent one; otherwise
// it keeps its place and a button says that new messages arrived.
class MessageThread : public QWidget {
    Q_OBJECT
public:
    // Rows built when the thread opens, and each time the view nears its top.
    static constexpr int kRowsAtATime = 40;

    explicit MessageThread(QWidget *parent = nullptr);
    ~MessageThread() override;

    // The chat's messages as last read, in any order.
    void setMessages(const QList<core::MessageModel> &messages);
    // A message the user sent, as its write was acknowledged: shown at once, and the view goes to it.
    void addSent(const core::MessageModel &message);
    void clear();

    int messageCount() const { return int(m_entries.size()); }
    // The messages, oldest first.
    QList<core::MessageModel> messages() const;
    // The rows built so far, oldest first.
    QList<QWidget *> rows() const;
    // The topmost row at least partly in view; nullptr in an empty thread.
    QWidget *firstVisibleRow() const;
    QScrollArea *view() const { return m_scroll; }
    bool atBottom() const;
    // Shown while new messages arrived below a view the user scrolled up.
    QAbstractButton *newMessagesButton() const { return m_newMessages; }
    void scrollToBottom();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        core::MessageModel message;
        bool firstOfDay = false;
        QWidget *widget = nullptr;
        int height = 0;
    };

    // Entries are kept newest first: older rows are appended, a reply goes in at 0.
    int insertionIndex(const core::MessageModel &message) const;
    void insertAt(int index, const core::MessageModel &message);
    void removeAt(int index);
    // The separator rule around index; rows whose rule changed are built again.
    void refreshDay(int index);
    void build(int index);
    void unbuild(Entry &entry);
    // Builds the next older rows; false when every row is built.
    bool buildOlder();
    // Builds older rows until the view has some to scroll into.
    void fill();
    void measureAll();
    // The topmost row in view and how far its top is from the view's top.
    struct Anchor {
        QWidget *row = nullptr;
        int offset = 0;
    };
    Anchor anchor() const;
    // Offsets, content height and the view after rows changed: at the bottom
    // while following, otherwise with the anchor where it was.
    void relayout(const Anchor &keep);
    void placeVisible();
    int contentHeight() const;
    int rowBottom(int index) const;
    int indexOfRow(const QWidget *row) const;
    void setBarValue(int value);
    void scrolled(int value);
    void placeButton();

    std::vector<Entry> m_entries;
    std::vector<int> m_below; // m_below[i]: height of the built rows newer than i
    int m_built = 0;          // entries [0, m_built) have rows
    int m_width = -1;         // the width the rows were measured at
    QList<QWidget *> m_visible;
    QSet<QString> m_unconfirmed; // sent messages no snapshot has held yet
    bool m_follow = true;
    bool m_settingBar = false;

    QScrollArea *m_scroll;
    QWidget *m_column;
    QAbstractButton *m_newMessages;
};

} // namespace design
