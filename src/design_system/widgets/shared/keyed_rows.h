#pragma once

// The rows of a list kept by key, so a new list of items touches only what
// changed: an item whose key and content are unchanged keeps its row (and its
// place, scroll position and state), a changed or new item gets a new row,
// and the rows of items that left are deleted. Rows sit in a box layout after
// its first `first` items.
//
//   KeyedRows<FreightModel> rows(layout, 0, [](auto &f) { return f.id; }, same, build);
//   rows.show(freights);   // builds only new or changed freights

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QHash>
#include <QMargins>
#include <QScrollArea>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>

namespace design {

// A scroll area over a long list of rows of one height that builds only the
// rows in view and a margin around them, and the others as the user scrolls;
// rows that leave that window are let go. Rows are known by key: when the
// list changes, the rows of unchanged items stay, and the view stays on the
// row it showed at its top (at the very top it stays at the top, so what is
// new there shows). A double click whose second press lands on another row
// than the first, or on a row the list moved meanwhile, is dropped, so it
// never acts on a card that slid under the pointer.
class RowWindow : public QScrollArea {
    Q_OBJECT
public:
    using BuildFn = std::function<QWidget *(int index)>;

    RowWindow(int rowHeight, int spacing, QWidget *parent = nullptr);

    // Space around the rows inside the scrolled area.
    void setInsets(QMargins insets);
    void setBuilder(BuildFn build) { m_build = std::move(build); }
    // The list is now these keys; the rows of `stale` keys are built again.
    void setKeys(const QList<QString> &keys, const QSet<QString> &stale = {});

    int rowCount() const { return int(m_keys.size()); }
    // The rows that exist now, top to bottom.
    QList<QWidget *> rows() const;
    QWidget *rowOf(const QString &key) const { return m_built.value(key); }
    // The top of the row at index, in the scrolled area.
    int rowTop(int index) const { return m_insets.top() + index * pitch(); }
    // Scrolls the row to the top of the view: at once, or, while the scroll
    // area has not yet taken the list's new height, as soon as it has.
    void scrollToRow(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int pitch() const { return m_rowHeight + m_spacing; }
    void place();
    void goToPendingTop();
    void letGo(QWidget *row);
    void watch(QObject *object);
    QString keyOfRowHolding(QObject *object) const;

    int m_rowHeight;
    int m_spacing;
    QMargins m_insets;
    BuildFn m_build;
    QWidget *m_body;
    QList<QString> m_keys;
    QHash<QString, int> m_index;
    QHash<QString, QWidget *> m_built;
    QHash<QWidget *, QString> m_keyOf;
    bool m_placing = false;
    int m_pendingTop = -1;  // where scrollToRow() goes once the range reaches it
    QString m_pressedKey;
    bool m_movedSincePress = false;
};

// Items shown through a RowWindow, kept by key as KeyedRows keeps them.
//
//   WindowedRows<FreightModel> rows(window, [](auto &f) { return f.id; }, same, build);
//   rows.show(freights);   // builds rows for the new or changed freights in view
template <class T>
class WindowedRows {
public:
    using KeyFn = std::function<QString(const T &)>;
    using SameFn = std::function<bool(const T &, const T &)>;
    using BuildFn = std::function<QWidget *(const T &)>;

    WindowedRows(RowWindow *window, KeyFn key, SameFn same, BuildFn build)
        : m_window(window), m_key(std::move(key)), m_same(std::move(same)), m_build(std::move(build)) {
        m_window->setBuilder([this](int index) { return m_build(m_items.at(index)); });
    }
    ~WindowedRows() {
        if (m_window) m_window->setBuilder({});
    }
    WindowedRows(const WindowedRows &) = delete;
    WindowedRows &operator=(const WindowedRows &) = delete;

    void show(const QList<T> &items) {
        QList<QString> keys;
        keys.reserve(items.size());
        QHash<QString, qsizetype> at;
        at.reserve(items.size());
        QSet<QString> stale;
        for (qsizetype i = 0; i < items.size(); ++i) {
            QString key = m_key(items[i]);
            // Two items under one key (an unsaved record) still get a row each.
            for (int n = 1; at.contains(key); ++n) key = m_key(items[i]) + QLatin1Char('#') + QString::number(n);
            at.insert(key, i);
            const auto old = m_at.constFind(key);
            if (old != m_at.cend() && !m_same(m_items.at(*old), items[i])) stale.insert(key);
            keys.append(key);
        }
        m_items = items;
        m_at = std::move(at);
        m_window->setKeys(keys, stale);
    }

    void clear() { show({}); }
    const QList<T> &items() const { return m_items; }

private:
    QPointer<RowWindow> m_window;
    KeyFn m_key;
    SameFn m_same;
    BuildFn m_build;
    QList<T> m_items;
    QHash<QString, qsizetype> m_at;
};

template <class T>
class KeyedRows {
public:
    using KeyFn = std::function<QString(const T &)>;
    using SameFn = std::function<bool(const T &, const T &)>;
    using BuildFn = std::function<QWidget *(const T &)>;

    KeyedRows(QBoxLayout *layout, int first, KeyFn key, SameFn same, BuildFn build)
        : m_layout(layout), m_first(first), m_key(std::move(key)), m_same(std::move(same)), m_build(std::move(build)) {}

    // Shows items in this order; gives how many rows had to be built.
    int show(const QList<T> &items) {
        QHash<QString, Row> next;
        QList<QWidget *> desired;
        desired.reserve(items.size());
        int built = 0;
        for (const T &item : items) {
            QString key = m_key(item);
            // Two items under one key (an unsaved record) still get a row each.
            for (int n = 1; next.contains(key); ++n) key = m_key(item) + QLatin1Char('#') + QString::number(n);
            Row row;
            const auto old = m_rows.find(key);
            if (old != m_rows.end() && old->widget && m_same(old->item, item)) {
                row = *old;
                m_rows.erase(old);
            } else {
                row.item = item;
                row.widget = m_build(item);
                ++built;
            }
            desired.append(row.widget);
            next.insert(key, row);
        }
        for (const Row &gone : std::as_const(m_rows)) {
            if (!gone.widget) continue;
            m_layout->removeWidget(gone.widget);
            delete gone.widget.data();
        }
        m_rows = std::move(next);
        place(desired);
        return built;
    }

    void clear() { show({}); }
    int count() const { return int(m_order.size()); }
    QWidget *rowOf(const QString &key) const { return m_rows.value(key).widget; }

private:
    struct Row {
        T item;
        QPointer<QWidget> widget;
    };

    // Puts the rows in order with as few moves as the layout allows: when the
    // kept rows are still in order, only the new ones are inserted.
    void place(const QList<QWidget *> &desired) {
        const QSet<QWidget *> wanted(desired.cbegin(), desired.cend());
        QList<QWidget *> kept;
        for (QWidget *w : std::as_const(m_order))
            if (wanted.contains(w) && m_layout->indexOf(w) >= 0) kept.append(w);
        qsizetype j = 0;
        bool inOrder = true;
        for (QWidget *w : std::as_const(kept)) {
            while (j < desired.size() && desired[j] != w) ++j;
            if (j == desired.size()) {
                inOrder = false;
                break;
            }
        }
        if (!inOrder) {
            for (QWidget *w : std::as_const(kept)) m_layout->removeWidget(w);
        }
        for (qsizetype p = 0; p < desired.size(); ++p) {
            QLayoutItem *at = m_layout->itemAt(m_first + int(p));
            if (at && at->widget() == desired[p]) continue;
            m_layout->insertWidget(m_first + int(p), desired[p]);
        }
        m_order = desired;
    }

    QBoxLayout *m_layout;
    int m_first;
    KeyFn m_key;
    SameFn m_same;
    BuildFn m_build;
    QHash<QString, Row> m_rows;
    QList<QWidget *> m_order;
};

} // namespace design
