/*
 * Shows a chat thread that scrolls. Messages are kept newest-first in m_entries, and row widgets
 * are built lazily from the newest end, kRowsAtATime at a time, as the view nears the top. Rows
 * are placed by hand in m_column: m_below holds running sums of the built rows' heights measured
 * from the bottom, and placeVisible shows only the rows near the view. Before each change,
 * anchor() records the row at the view's top and its offset; relayout puts it back unless m_follow
 * keeps the view at the bottom. setMessages merges snapshots by id, addSent inserts messages sent
 * here until a snapshot confirms them, and m_settingBar tells the thread's own moves of the scroll
 * bar from the user's.
 */
#include "design_system/widgets/desktop/chat/message_thread.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/chat/message_card_web.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace design {
namespace {

constexpr int kTopMargin = 10;
constexpr int kBottomMargin = 10;
constexpr int kSideMargin = 10;

// Newest first: the later time comes first, and ties go to the larger id, so sort and lower_bound
// share one strict order.
bool newer(const core::MessageModel &a, const core::MessageModel &b) {
    if (a.enviadoEm != b.enviadoEm) return a.enviadoEm > b.enviadoEm;
    return a.id > b.id;
}

// Compares calendar days in local time, as DateMessageCard's label does.
bool sameDay(const QDateTime &a, const QDateTime &b) { return a.toLocalTime().date() == b.toLocalTime().date(); }

// The pill over the bottom of the thread that takes the view to new messages.
class NewMessagesButton : public QAbstractButton {
public:
    explicit NewMessagesButton(QWidget *parent) : QAbstractButton(parent) {
        setText(QStringLiteral("Novas mensagens ↓"));
        setFont(fonts::font(13, 600));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Ir para as mensagens novas"));
    }
    QSize sizeHint() const override {
        const QFontMetrics m(font());
        // 16 px of padding on each side and 7 px above and below the text.
        return QSize(m.horizontalAdvance(text()) + 32, m.height() + 14);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        // A radius of half the height gives the pill round ends.
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(pill, palette::color(palette::primaryBlue));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

MessageThread::MessageThread(QWidget *parent) : QWidget(parent) {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("MessagesThread"));
    // The column is not resized by the scroll area; relayout sizes it from contentHeight.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // The rows' parent, sized and laid out by the thread rather than by a layout.
    m_column = new QWidget;
    m_scroll->setWidget(m_column);
    m_column->setAutoFillBackground(false); // setWidget turns it on; the panel behind shows through
    // A resize of the viewport triggers remeasuring and relayout (see eventFilter).
    m_scroll->viewport()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    QScrollBar *bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &MessageThread::scrolled);
    bar->setSingleStep(40);

    // A child of the thread rather than of the scroll area, so it floats over the view;
    // placeButton positions it.
    m_newMessages = new NewMessagesButton(this);
    m_newMessages->hide();
    connect(m_newMessages, &QAbstractButton::clicked, this, &MessageThread::scrollToBottom);
}

MessageThread::~MessageThread() = default;

int MessageThread::insertionIndex(const core::MessageModel &message) const {
    // Finds the first entry that is not newer than the message. Example: with entries at times 10,
    // 8 and 5, a message at 7 gets index 2.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), message,
                                     [](const Entry &e, const core::MessageModel &m) { return newer(e.message, m); });
    return int(it - m_entries.begin());
}

// An entry is first of its day when it is the oldest, or when its older neighbour at index + 1
// falls on another day. A change rebuilds a built row, because the flag decides whether it is a
// DateMessageCard or a plain MessageCardWeb.
void MessageThread::refreshDay(int index) {
    if (index < 0 || index >= int(m_entries.size())) return;
    Entry &e = m_entries[size_t(index)];
    const bool first = index == int(m_entries.size()) - 1 ||
                       !sameDay(m_entries[size_t(index) + 1].message.enviadoEm, e.message.enviadoEm);
    if (first == e.firstOfDay) return;
    e.firstOfDay = first;
    if (e.widget) {
        unbuild(e);
        build(index);
    }
}

void MessageThread::insertAt(int index, const core::MessageModel &message) {
    Entry entry;
    entry.message = message;
    m_entries.insert(m_entries.begin() + index, std::move(entry));
    // A message among the built rows (or newer than all) gets its row now.
    const bool built = index < m_built || index == 0;
    if (built) ++m_built;
    Entry &e = m_entries[size_t(index)];
    e.firstOfDay = index == int(m_entries.size()) - 1 ||
                   !sameDay(m_entries[size_t(index) + 1].message.enviadoEm, e.message.enviadoEm);
    if (built) build(index);
    // The next newer message's separator depends on this one.
    refreshDay(index - 1);
}

void MessageThread::removeAt(int index) {
    Entry &e = m_entries[size_t(index)];
    if (e.widget) unbuild(e);
    // Removing inside the built prefix shortens it; the row is deleted before the entry is erased.
    if (index < m_built) --m_built;
    m_entries.erase(m_entries.begin() + index);
    // After the erase, the entry at index - 1 has a new older neighbour.
    refreshDay(index - 1);
}

void MessageThread::build(int index) {
    Entry &e = m_entries[size_t(index)];
    QWidget *row = e.firstOfDay
                       ? static_cast<QWidget *>(new DateMessageCard({.date = e.message.enviadoEm, .message = e.message}, m_column))
                       : static_cast<QWidget *>(new MessageCardWeb({.message = e.message}, m_column));
    // Shown only while in view.
    row->setVisible(false);
    e.widget = row;
    // Before measureAll has set a width, the row's preferred height is used instead.
    e.height = m_width > 0 ? row->heightForWidth(m_width) : row->sizeHint().height();
}

void MessageThread::unbuild(Entry &entry) {
    // Dropped from m_visible so placeVisible never touches the deleted widget.
    m_visible.removeOne(entry.widget);
    delete entry.widget;
    entry.widget = nullptr;
    entry.height = 0;
}

bool MessageThread::buildOlder() {
    const int total = int(m_entries.size());
    if (m_built >= total) return false;
    // At most kRowsAtATime older rows are built past the prefix; m_below is stale until the caller
    // runs relayout.
    const int until = std::min(total, m_built + kRowsAtATime);
    for (int i = m_built; i < until; ++i) build(i);
    m_built = until;
    return true;
}

void MessageThread::fill() {
    const int viewport = m_scroll->viewport()->height();
    // Builds batches until the built rows are at least two viewports tall, keeping the view's
    // anchor after each batch; stops once every row is built.
    while (contentHeight() - kTopMargin - kBottomMargin < 2 * viewport) {
        const Anchor keep = anchor();
        if (!buildOlder()) break;
        relayout(keep);
    }
}

void MessageThread::measureAll() {
    // Rows span the viewport less both side margins, at least 1. An unchanged width skips the
    // loop, and only built rows are measured here.
    const int width = std::max(1, m_scroll->viewport()->width() - 2 * kSideMargin);
    if (width == m_width) return;
    m_width = width;
    for (int i = 0; i < m_built; ++i) {
        Entry &e = m_entries[size_t(i)];
        if (e.widget) e.height = e.widget->heightForWidth(m_width);
    }
}

int MessageThread::contentHeight() const {
    // m_below.back() is the total height of the built rows; never less than the viewport, so a
    // short thread sits at the bottom of the view.
    const int rows = m_below.empty() ? 0 : m_below.back();
    return std::max(m_scroll->viewport()->height(), kTopMargin + rows + kBottomMargin);
}

// Rows stack upward from the bottom. Example: content 500 with rows of height 60 and 80 puts row
// 0's bottom at 490 and row 1's at 430.
int MessageThread::rowBottom(int index) const { return contentHeight() - kBottomMargin - m_below[size_t(index)]; }

int MessageThread::indexOfRow(const QWidget *row) const {
    for (int i = 0; i < m_built; ++i)
        if (m_entries[size_t(i)].widget == row) return i;
    return -1;
}

MessageThread::Anchor MessageThread::anchor() const {
    // Without m_below laid out for the current prefix there is no row to anchor to.
    if (m_built == 0 || m_below.size() != size_t(m_built) + 1) return {};
    const int top = m_scroll->verticalScrollBar()->value();
    // The oldest row whose bottom is below the view's top.
    const int limit = contentHeight() - kBottomMargin - top;
    const auto it = std::lower_bound(m_below.begin(), m_below.begin() + m_built, limit);
    // Example: heights 60, 80, 100 give m_below 0, 60, 140, 240; with content 500 and top 300,
    // limit is 190, lower_bound ends the range at 3, so index is 2. That row spans 250–350, and
    // the offset is -50.
    const int index = std::max(0, int(it - m_below.begin()) - 1);
    const Entry &e = m_entries[size_t(index)];
    return {e.widget, rowBottom(index) - e.height - top};
}

QWidget *MessageThread::firstVisibleRow() const { return anchor().row; }

void MessageThread::relayout(const Anchor &keep) {
    // m_below[i] is the total height of the rows newer than row i.
    m_below.assign(size_t(m_built) + 1, 0);
    for (int i = 0; i < m_built; ++i) m_below[size_t(i) + 1] = m_below[size_t(i)] + m_entries[size_t(i)].height;
    const int viewport = m_scroll->viewport()->height();
    const int height = contentHeight();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    {
        // The bar moves here for the thread, not for the user.
        const bool was = std::exchange(m_settingBar, true);
        m_column->resize(m_scroll->viewport()->width(), height);
        // The scroll area sets the same range once it sees the resize; the view below needs it now.
        bar->setRange(0, std::max(0, height - viewport));
        bar->setPageStep(viewport);
        m_settingBar = was;
    }
    if (m_follow) {
        setBarValue(bar->maximum());
    } else if (const int index = keep.row ? indexOfRow(keep.row) : -1; index >= 0) {
        // Puts the bar so the anchor row's top is again keep.offset from the view's top.
        setBarValue(rowBottom(index) - m_entries[size_t(index)].height - keep.offset);
    }
    placeVisible();
}

void MessageThread::placeVisible() {
    QList<QWidget *> visible;
    if (m_built > 0 && m_below.size() == size_t(m_built) + 1) {
        const int viewport = m_scroll->viewport()->height();
        const int top = m_scroll->verticalScrollBar()->value();
        // A viewport's worth above and below is placed too, so a step of the wheel finds its rows ready.
        const int from = top - viewport;
        const int to = top + 2 * viewport;
        const int base = contentHeight() - kBottomMargin;
        // Rows are newest first: their offsets from the bottom grow with the index.
        const auto first = std::upper_bound(m_below.begin() + 1, m_below.begin() + m_built + 1, base - to);
        const auto last = std::lower_bound(m_below.begin(), m_below.begin() + m_built, base - from);
        const int a = int(first - (m_below.begin() + 1));
        const int b = int(last - m_below.begin());
        const int width = m_scroll->viewport()->width() - 2 * kSideMargin;
        for (int i = a; i < b; ++i) {
            Entry &e = m_entries[size_t(i)];
            if (!e.widget) continue;
            e.widget->setGeometry(kSideMargin, rowBottom(i) - e.height, width, e.height);
            visible.append(e.widget);
        }
    }
    // Rows that left the window are hidden and those in it shown; m_visible holds what is
    // currently shown.
    const QSet<QWidget *> now(visible.cbegin(), visible.cend());
    for (QWidget *w : std::as_const(m_visible))
        if (!now.contains(w)) w->hide();
    for (QWidget *w : std::as_const(visible)) w->show();
    m_visible = std::move(visible);
}

void MessageThread::setBarValue(int value) {
    const bool was = std::exchange(m_settingBar, true);
    m_scroll->verticalScrollBar()->setValue(value);
    m_settingBar = was;
}

void MessageThread::scrolled(int value) {
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (!m_settingBar) {
        // Only the user's scrolling changes m_follow: within 4 px of the bottom means follow.
        m_follow = value >= bar->maximum() - 4;
        if (m_follow) m_newMessages->hide();
    }
    placeVisible();
    // Nearing the top builds the next older rows above it, the view staying where it is.
    if (!m_settingBar && value < bar->pageStep() && m_built < int(m_entries.size())) {
        const Anchor keep = anchor();
        buildOlder();
        relayout(keep);
    }
}

void MessageThread::setMessages(const QList<core::MessageModel> &messages) {
    // The anchor is taken before anything changes.
    const Anchor keep = anchor();
    if (m_entries.empty()) {
        if (messages.isEmpty()) return;
        // The only sort: later snapshots insert what is new where it goes.
        QList<core::MessageModel> sorted = messages;
        std::sort(sorted.begin(), sorted.end(), newer);
        m_entries.reserve(size_t(sorted.size()));
        for (const core::MessageModel &m : std::as_const(sorted)) m_entries.push_back(Entry{m});
        const int n = int(m_entries.size());
        // Day flags come from the sorted order, with each entry compared to its older neighbour.
        for (int i = 0; i < n; ++i)
            m_entries[size_t(i)].firstOfDay =
                i == n - 1 || !sameDay(m_entries[size_t(i) + 1].message.enviadoEm, m_entries[size_t(i)].message.enviadoEm);
        // Measuring first gives build a row width; fill then builds further batches as the view
        // needs them.
        measureAll();
        buildOlder();
        relayout(keep);
        fill();
        return;
    }

    QHash<QString, int> incoming;
    incoming.reserve(messages.size());
    // With duplicate ids in a snapshot, QHash::insert keeps the last index.
    for (int i = 0; i < messages.size(); ++i) incoming.insert(messages[i].id, i);
    QList<int> moved;
    // Walks from oldest to newest, so removeAt(i) shifts no entry still to be visited.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        Entry &e = m_entries[size_t(i)];
        const auto it = incoming.find(e.message.id);
        if (it == incoming.end()) {
            // A message just sent may be newer than the snapshot.
            if (!m_unconfirmed.contains(e.message.id)) removeAt(i);
            continue;
        }
        m_unconfirmed.remove(e.message.id);
        const core::MessageModel &m = messages[*it];
        // A changed time means a new position, so the entry is removed and reinserted below;
        // otherwise it is updated in place and a built row rebuilt.
        if (!(m == e.message)) {
            if (m.enviadoEm != e.message.enviadoEm) {
                removeAt(i);
                moved.append(*it);
            } else {
                e.message = m;
                if (e.widget) {
                    unbuild(e);
                    build(i);
                }
            }
        }
        // Matched ids are erased, so only new messages are left in incoming.
        incoming.erase(it);
    }
    bool newBelow = false;
    const auto add = [&](int at) {
        const core::MessageModel &m = messages[at];
        const int index = insertionIndex(m);
        // Index 0 means newer than every entry, so the message lands below the view.
        if (index == 0) newBelow = true;
        insertAt(index, m);
    };
    for (const int at : std::as_const(moved)) add(at);
    // QHash order is arbitrary, but insertionIndex places each message in order whatever order
    // they are added in.
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) add(it.value());
    relayout(keep);
    // The pill shows only when the view is not following; a following view has already been moved
    // to the bottom by relayout.
    if (newBelow && !m_follow) {
        m_newMessages->show();
        placeButton();
    }
    fill();
}

void MessageThread::addSent(const core::MessageModel &message) {
    const Anchor keep = anchor();
    const bool known = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                   [&](const Entry &e) { return e.message.id == message.id; });
    // Sending always takes the view to the bottom.
    m_follow = true;
    m_newMessages->hide();
    if (!known) {
        if (m_entries.empty()) {
            setMessages({message});
        } else {
            insertAt(insertionIndex(message), message);
            relayout(keep);
        }
        // Kept until a snapshot contains this id, so setMessages does not remove it first.
        m_unconfirmed.insert(message.id);
    } else {
        relayout(keep);
    }
}

void MessageThread::clear() {
    for (Entry &e : m_entries)
        if (e.widget) unbuild(e);
    m_entries.clear();
    m_below.clear();
    m_visible.clear();
    m_unconfirmed.clear();
    m_built = 0;
    m_follow = true;
    m_newMessages->hide();
    // With no rows, m_below becomes a single 0, the column takes the viewport's height and the
    // bar's range is 0.
    relayout({});
}

QList<core::MessageModel> MessageThread::messages() const {
    QList<core::MessageModel> all;
    all.reserve(qsizetype(m_entries.size()));
    // Storage is newest first, so reading it backwards returns the messages oldest first.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) all.append(it->message);
    return all;
}

QList<QWidget *> MessageThread::rows() const {
    QList<QWidget *> built;
    built.reserve(m_built);
    // Built rows, oldest first.
    for (int i = m_built - 1; i >= 0; --i) built.append(m_entries[size_t(i)].widget);
    return built;
}

bool MessageThread::atBottom() const {
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // The same 4-px tolerance that scrolled uses for following.
    return bar->value() >= bar->maximum() - 4;
}

void MessageThread::scrollToBottom() {
    m_follow = true;
    m_newMessages->hide();
    setBarValue(m_scroll->verticalScrollBar()->maximum());
    placeVisible();
}

void MessageThread::placeButton() {
    const QSize size = m_newMessages->sizeHint();
    // Centred horizontally, 12 px above the thread's bottom.
    m_newMessages->setGeometry((width() - size.width()) / 2, height() - size.height() - 12, size.width(), size.height());
    m_newMessages->raise();
}

bool MessageThread::eventFilter(QObject *watched, QEvent *event) {
    // A viewport resize remeasures at the new width, keeps the anchor, builds more rows for a
    // taller view and moves the pill; the event is not consumed.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        const Anchor keep = anchor();
        measureAll();
        relayout(keep);
        fill();
        placeButton();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace design
