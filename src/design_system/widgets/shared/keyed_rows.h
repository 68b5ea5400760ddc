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
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>

namespace design {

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
