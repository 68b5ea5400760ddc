#include "design_system/widgets/shared/keyed_rows.h"

#include "design_system/overlay/overlay_host.h"

#include <QChildEvent>
#include <QEvent>
#include <QWheelEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <utility>

namespace design {

namespace {
// Rows built beyond each edge of the view, at the least.
constexpr int kMarginRows = 10;
} // namespace

RowWindow::RowWindow(int rowHeight, int spacing, QWidget *parent)
    : QScrollArea(parent), m_rowHeight(std::max(1, rowHeight)), m_spacing(std::max(0, spacing)) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);  // its frame is no stop; a row taking the focus is scrolled into view
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget;
    m_body->setFixedHeight(0);
    setWidget(m_body);
    // A wheel step of a row keeps the movement even whatever the list's length.
    verticalScrollBar()->setSingleStep(std::max(20, pitch() / 2));
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { goToPendingTop(); });
}

void RowWindow::setInsets(QMargins insets) {
    m_insets = insets;
    place();
}

void RowWindow::setKeys(const QList<QString> &keys, const QSet<QString> &stale) {
    QScrollBar *bar = verticalScrollBar();
    // The row at the top of the view, and how far into it the view starts.
    QString anchor;
    int into = 0;
    const int value = bar->value();
    if (value > 0 && !m_keys.isEmpty()) {
        const int first = std::clamp((value - m_insets.top()) / pitch(), 0, int(m_keys.size()) - 1);
        anchor = m_keys[first];
        into = value - rowTop(first);
    }

    m_pendingTop = -1;  // new keys keep the row at the top instead
    m_keys = keys;
    const QHash<QString, int> oldIndex = std::exchange(m_index, {});
    m_index.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i) m_index.insert(keys[i], i);
    // Rows built again or gone go once what takes their place is built, so
    // that the focus in them, or a dialog's way back to them, moves over.
    struct Replaced {
        QString key;
        int index;
        QWidget *row;
    };
    QList<Replaced> replaced;
    for (auto it = m_built.begin(); it != m_built.end();) {
        if (!m_index.contains(it.key()) || stale.contains(it.key())) {
            replaced.append({it.key(), oldIndex.value(it.key()), it.value()});
            it = m_built.erase(it);
        } else {
            ++it;
        }
    }
    m_movedSincePress = true;

    const int total = keys.isEmpty() ? 0 : m_insets.top() + int(keys.size()) * pitch() - m_spacing + m_insets.bottom();
    m_placing = true;
    m_body->setFixedHeight(total);
    if (!anchor.isEmpty()) {
        const auto at = m_index.constFind(anchor);
        bar->setValue(at != m_index.cend() ? rowTop(*at) + into : value);
    }
    m_placing = false;
    place();
    for (const Replaced &r : std::as_const(replaced)) {
        // The record's new row, or, when it left the list, the row now in its place.
        QWidget *successor = m_built.value(r.key);
        if (!successor && !m_keys.isEmpty()) successor = m_built.value(m_keys[std::clamp(r.index, 0, int(m_keys.size()) - 1)]);
        if (successor) OverlayHost::handOver(r.row, successor);
        letGo(r.row);
    }
}

void RowWindow::scrollToRow(int index) {
    if (index < 0 || index >= m_keys.size()) return;
    m_pendingTop = rowTop(index);
    goToPendingTop();
}

void RowWindow::goToPendingTop() {
    if (m_pendingTop < 0) return;
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(m_pendingTop);
    if (bar->maximum() >= m_pendingTop) m_pendingTop = -1;
    place();
}

void RowWindow::wheelEvent(QWheelEvent *event) {
    m_pendingTop = -1;  // the user scrolls from here
    QScrollArea::wheelEvent(event);
}

QList<QWidget *> RowWindow::rows() const {
    QList<std::pair<int, QWidget *>> byIndex;
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) byIndex.append({m_index.value(it.key()), it.value()});
    std::sort(byIndex.begin(), byIndex.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QWidget *> out;
    out.reserve(byIndex.size());
    for (const auto &[i, w] : byIndex) out.append(w);
    return out;
}

void RowWindow::place() {
    if (m_placing || !m_build) return;
    m_placing = true;
    const int count = int(m_keys.size());
    const int view = viewport()->height();
    const int margin = std::max(view, kMarginRows * pitch());
    const int top = verticalScrollBar()->value();
    const int first = std::max(0, (top - margin - m_insets.top()) / pitch());
    const int last = std::min(count - 1, (top + view + margin - m_insets.top()) / pitch());

    for (auto it = m_built.begin(); it != m_built.end();) {
        const int i = m_index.value(it.key(), -1);
        if (i < first || i > last) {
            letGo(it.value());
            it = m_built.erase(it);
        } else {
            ++it;
        }
    }
    const int width = std::max(0, viewport()->width() - m_insets.left() - m_insets.right());
    for (int i = first; i <= last; ++i) {
        const QString &key = m_keys[i];
        QWidget *row = m_built.value(key);
        if (!row) {
            row = m_build(i);
            if (!row) continue;
            row->setParent(m_body);
            m_built.insert(key, row);
            m_keyOf.insert(row, key);
            watch(row);
            row->show();
        }
        const QRect want(m_insets.left(), rowTop(i), width, m_rowHeight);
        if (row->geometry() != want) row->setGeometry(want);
    }
    m_placing = false;
}

void RowWindow::letGo(QWidget *row) {
    const QString key = m_keyOf.take(row);
    row->hide();
    // The row pressed last may be the one whose click is changing the list
    // right now: it goes once that click is over.
    if (!key.isEmpty() && key == m_pressedKey) row->deleteLater();
    else delete row;
}

void RowWindow::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    place();
}

void RowWindow::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    place();
}

void RowWindow::watch(QObject *object) {
    object->installEventFilter(this);
    for (QObject *child : object->children())
        if (child->isWidgetType()) watch(child);
}

QString RowWindow::keyOfRowHolding(QObject *object) const {
    for (QObject *o = object; o && o != m_body; o = o->parent())
        if (auto *w = qobject_cast<QWidget *>(o); w && m_keyOf.contains(w)) return m_keyOf.value(w);
    return QString();
}

bool RowWindow::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType()) watch(child);
        break;
    case QEvent::MouseButtonPress:
        m_pressedKey = keyOfRowHolding(watched);
        m_movedSincePress = false;
        break;
    case QEvent::MouseButtonDblClick: {
        const QString key = keyOfRowHolding(watched);
        if (key.isEmpty() || key != m_pressedKey || m_movedSincePress) return true;
        break;
    }
    default: break;
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace design
