#include "design_system/overlay/overlay_host.h"

#include "design_system/overlay/toast_widget.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QWheelEvent>
#include <QPainter>
#include <QTimer>

#include <numeric>

namespace design {

namespace placement {
namespace {
// A dialog never touches the window's edges: it shrinks to keep the margin.
QRect centredWithin(const QSize &window, const QSize &wanted) {
    const QSize room(qMax(0, window.width() - 2 * kWindowMargin), qMax(0, window.height() - 2 * kWindowMargin));
    const QSize size = wanted.boundedTo(room);
    return QRect(QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 2), size);
}
} // namespace

LayerPlacement centred() {
    return [](const QSize &window, const QSize &hint) { return centredWithin(window, hint); };
}
LayerPlacement fixed(QSize size) {
    return [size](const QSize &window, const QSize &) { return centredWithin(window, size); };
}
LayerPlacement relative(qreal widthShare, qreal heightShare) {
    return [=](const QSize &window, const QSize &) {
        const QSize size(qRound(window.width() * widthShare), qRound(window.height() * heightShare));
        return QRect(QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 2), size);
    };
}
QRect keptInside(QRect rect, const QSize &window) {
    // A layer larger than the window shrinks to it, a margin from each edge,
    // so its corners and buttons stay on screen; its body scrolls instead.
    const auto fit = [](int &start, int &length, int room) {
        if (start >= 0 && start + length <= room) return;
        if (length > room - 2 * kWindowMargin) {
            length = qMax(0, room - 2 * kWindowMargin);
            start = (room - length) / 2;
            return;
        }
        start = qBound(0, start, room - length);
    };
    int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    fit(x, w, window.width());
    fit(y, h, window.height());
    return QRect(x, y, w, h);
}
} // namespace placement

namespace focus_order {

QList<int> readingOrder(const QList<QRect> &rects) {
    QList<int> byTop(rects.size());
    std::iota(byTop.begin(), byTop.end(), 0);
    std::stable_sort(byTop.begin(), byTop.end(), [&](int a, int b) { return rects[a].top() < rects[b].top(); });
    QList<int> out;
    for (qsizetype i = 0; i < byTop.size();) {
        // A rect joins the row when it starts above the middle of the row's
        // first rect, or its middle lies above the row's lowest bottom.
        const int rowMiddle = rects[byTop[i]].center().y();
        int rowBottom = rects[byTop[i]].bottom();
        qsizetype end = i + 1;
        for (; end < byTop.size(); ++end) {
            const QRect &r = rects[byTop[end]];
            if (r.top() > rowMiddle && r.center().y() > rowBottom) break;
            rowBottom = qMax(rowBottom, r.bottom());
        }
        QList<int> row = byTop.mid(i, end - i);
        std::stable_sort(row.begin(), row.end(), [&](int a, int b) {
            return rects[a].left() != rects[b].left() ? rects[a].left() < rects[b].left() : rects[a].top() < rects[b].top();
        });
        // A tall neighbour can draw a heading and the body under it into one
        // row: rects that share a column (their widths overlap) read top to
        // bottom, and the columns left to right.
        for (qsizetype c = 0; c < row.size();) {
            int columnRight = rects[row[c]].right();
            qsizetype next = c + 1;
            for (; next < row.size() && rects[row[next]].left() <= columnRight; ++next)
                columnRight = qMax(columnRight, rects[row[next]].right());
            QList<int> column = row.mid(c, next - c);
            std::stable_sort(column.begin(), column.end(), [&](int a, int b) { return rects[a].top() < rects[b].top(); });
            out.append(column);
            c = next;
        }
        i = end;
    }
    return out;
}

namespace {

// The viewport of a scroll area: what lies in its body counts as in sight.
bool isScrollViewport(const QWidget *w) {
    const auto *area = w ? qobject_cast<const QAbstractScrollArea *>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

// The outermost scroll area between w and root, if any.
const QScrollArea *outerScrollArea(const QWidget *w, const QWidget *root) {
    const QScrollArea *found = nullptr;
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (auto *area = qobject_cast<const QScrollArea *>(p); area && area->widget() && area->widget()->isAncestorOf(w))
            found = area;
    return found;
}

void orderInto(const QWidget *container, const QList<QWidget *> &stops, QList<QWidget *> &out) {
    // Each stop outside a nested scroll area is an item of its own; the
    // stops of a nested scroll area move together, at the area's place.
    struct Item {
        QRect rect;
        QWidget *stop = nullptr;
        const QScrollArea *area = nullptr;
    };
    QList<Item> items;
    QHash<const QScrollArea *, QList<QWidget *>> inside;
    for (QWidget *w : stops) {
        const QScrollArea *area = outerScrollArea(w, container);
        if (!area) {
            items.append({QRect(w->mapTo(container, QPoint(0, 0)), w->size()), w, nullptr});
            continue;
        }
        if (!inside.contains(area))
            items.append({QRect(area->mapTo(container, QPoint(0, 0)), area->size()), nullptr, area});
        inside[area].append(w);
    }
    QList<QRect> rects;
    for (const Item &item : items) rects.append(item.rect);
    for (int i : readingOrder(rects)) {
        if (items[i].stop) out.append(items[i].stop);
        else orderInto(items[i].area->widget(), inside.value(items[i].area), out);
    }
}

} // namespace

bool isTabStop(const QWidget *w, const QWidget *root) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(root)) return false;
    // The frame of a scroll area is no control; what it holds is.
    if (qobject_cast<const QScrollArea *>(w)) return false;
    for (const QWidget *c = w; c && c != root; c = c->parentWidget()) {
        const QWidget *parent = c->parentWidget();
        if (!parent) return false;
        if (isScrollViewport(parent)) continue;
        if (!QRect(QPoint(0, 0), parent->size()).intersects(c->geometry())) return false;
    }
    return true;
}

namespace {
QList<QWidget *> collectStops(const QWidget *root) {
    // A widget with a focus proxy hands its focus on, so the list holds the
    // proxy's final target once; otherwise Shift+Tab from the target lands on
    // its container, which sends the focus straight back.
    QList<QWidget *> stops;
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        QWidget *target = w;
        while (target->focusProxy()) target = target->focusProxy();
        if (!root->isAncestorOf(target) || stops.contains(target)) continue;
        if (isTabStop(target, root)) stops.append(target);
    }
    return stops;
}
} // namespace

QList<QWidget *> tabStops(const QWidget *root) {
    QList<QWidget *> ordered;
    orderInto(root, collectStops(root), ordered);
    return ordered;
}

QWidget *nearestStop(const QWidget *root, QWidget *from, bool next) {
    if (!root || !from || !root->isAncestorOf(from)) return nullptr;
    QList<QWidget *> stops = collectStops(root);
    stops.removeAll(from);
    if (stops.isEmpty()) return nullptr;
    // Placed among the stops where it sits on screen, as if it were one.
    stops.append(from);
    QList<QWidget *> ordered;
    orderInto(root, stops, ordered);
    const qsizetype at = ordered.indexOf(from);
    const qsizetype n = ordered.size();
    return ordered[(at + (next ? 1 : n - 1)) % n];
}

QWidget *firstField(const QWidget *root) {
    const QList<QWidget *> stops = tabStops(root);
    for (QWidget *w : stops)
        if (w->testAttribute(Qt::WA_InputMethodEnabled)) return w;
    return stops.isEmpty() ? nullptr : stops.first();
}

bool stepThroughParts(QWidget *root, const QList<QWidget *> &parts, bool next) {
    QList<QWidget *> stops;
    for (QWidget *part : parts) {
        if (!part || !(part == root || root->isAncestorOf(part))) continue;
        if (!part->focusProxy() && isTabStop(part, root)) stops.append(part);
        for (QWidget *w : tabStops(part))
            if (!stops.contains(w)) stops.append(w);
    }
    QWidget *focused = QApplication::focusWidget();
    const qsizetype at = stops.indexOf(focused);
    if (at < 0) return false;
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const qsizetype to = at + (next ? 1 : -1);
    if (to >= 0 && to < stops.size()) {
        stops[to]->setFocus(reason);
        return true;
    }
    const QWidget *window = root->window();
    for (QWidget *w = next ? focused->nextInFocusChain() : focused->previousInFocusChain(); w && w != focused;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        QWidget *target = w;
        while (target->focusProxy()) target = target->focusProxy();
        if (target == root || root->isAncestorOf(target) || target->window() != window) continue;
        if (isTabStop(target, window)) {
            target->setFocus(reason);
            return true;
        }
    }
    // Nothing outside takes Tab: round inside root.
    stops[next ? 0 : stops.size() - 1]->setFocus(reason);
    return true;
}

} // namespace focus_order

std::function<void()> pressOnEscape(QAbstractButton *button) {
    return [guard = QPointer<QAbstractButton>(button)] {
        if (guard && guard->isEnabled()) guard->click();
    };
}

// ---- LayerHandle

LayerHandle::LayerHandle(OverlayLayer *layer) : m_layer(layer) {}

void LayerHandle::close() const {
    if (m_layer && !m_layer->isClosing()) m_layer->closeLayer();
}

bool LayerHandle::isOpen() const { return m_layer && !m_layer->isClosing(); }

QWidget *LayerHandle::content() const { return m_layer ? m_layer->content() : nullptr; }

LayerHandle LayerHandle::containing(const QWidget *widget) {
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *layer = qobject_cast<OverlayLayer *>(w)) return LayerHandle(layer);
    if (auto *self = qobject_cast<OverlayLayer *>(const_cast<QWidget *>(widget))) return LayerHandle(self);
    return {};
}

// ---- OverlayHost

OverlayHost::OverlayHost(QWidget *window) : QObject(window), m_window(window) {
    setObjectName(QStringLiteral("overlayHost"));
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &OverlayHost::focusMoved);
}

OverlayHost *OverlayHost::install(QWidget *window) {
    if (!window) return nullptr;
    if (auto *existing = window->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new OverlayHost(window);
}

OverlayHost *OverlayHost::of(const QWidget *widget) {
    return widget ? install(widget->window()) : nullptr;
}

LayerHandle OverlayHost::open(QWidget *content, LayerOptions options) {
    if (!options.placement) options.placement = placement::centred();
    auto *layer = new OverlayLayer(this, content, std::move(options));
    m_layers.append(layer);
    layer->setGeometry(m_window->rect());
    layer->relayout();
    layer->show();
    restack();
    layer->focusFirst();
    Q_EMIT layersChanged();
    return LayerHandle(layer);
}

QList<LayerHandle> OverlayHost::layers() const {
    QList<LayerHandle> out;
    for (const auto &layer : m_layers)
        if (layer && !layer->isClosing()) out.append(LayerHandle(layer.data()));
    return out;
}

int OverlayHost::layerCount() const { return int(layers().size()); }

namespace {
OverlayLayer *layerOf(const QWidget *w) {
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (auto *layer = qobject_cast<OverlayLayer *>(const_cast<QWidget *>(p))) return layer;
    return nullptr;
}
// Whether w is no control the keyboard can use now: a button disabled, or
// hidden, while its work runs, or the spinner shown in its place.
bool isBusy(const QWidget *w) { return !w->isEnabled() || !w->isVisible() || w->focusPolicy() == Qt::NoFocus; }
} // namespace

void OverlayHost::layerClosed(OverlayLayer *layer, QWidget *focusBefore) {
    m_layers.removeAll(layer);
    m_layers.removeAll(nullptr);
    // The focus goes back to the control that opened the layer, when that
    // control is still there and not under another layer.
    OverlayLayer *top = m_layers.isEmpty() ? nullptr : m_layers.last().data();
    const bool here = focusBefore && focusBefore->window() == m_window;
    const bool reachable = here && (!top || top->isAncestorOf(focusBefore));
    if (reachable && !isBusy(focusBefore)) {
        focusBefore->setFocus(Qt::OtherFocusReason);
    } else if (reachable && focusBefore->isVisible()) {
        // Disabled while its work runs, or a spinner in its place: the
        // control next to it holds the focus until it is back.
        QWidget *root = top ? static_cast<QWidget *>(top) : m_window;
        QWidget *near = focus_order::nearestStop(root, focusBefore);
        awaitReturn(focusBefore, near ? near : root);
    } else if (top) {
        top->focusFirst();
        if (reachable && QApplication::focusWidget()) awaitReturn(focusBefore, QApplication::focusWidget());
    } else if (here) {
        awaitReturn(focusBefore, m_window);
    }
    Q_EMIT layersChanged();
}

void OverlayHost::awaitReturn(QWidget *opener, QWidget *standIn) {
    // Left to Qt, the focus would wrap to the page's first control, or be
    // lost with the layer; the stand-in holds it meanwhile.
    dropPendingReturn();
    m_pendingReturn = opener;
    m_standIn = standIn;
    opener->installEventFilter(this);
    if (standIn != m_window) standIn->installEventFilter(this);
    standIn->setFocus(Qt::OtherFocusReason);
    tryPendingReturn();
}

void OverlayHost::dropPendingReturn() {
    if (m_pendingReturn) m_pendingReturn->removeEventFilter(this);
    if (m_standIn && m_standIn != m_window) m_standIn->removeEventFilter(this);
    m_pendingReturn = nullptr;
    m_standIn = nullptr;
}

void OverlayHost::tryPendingReturn() {
    QWidget *opener = m_pendingReturn;
    if (!opener || isBusy(opener)) return;
    QWidget *focused = QApplication::focusWidget();
    const bool held = focused ? focused == m_standIn : m_standIn == m_window;
    OverlayLayer *top = m_layers.isEmpty() ? nullptr : m_layers.last().data();
    dropPendingReturn();
    if (held && (!top || top->isAncestorOf(opener))) opener->setFocus(Qt::OtherFocusReason);
}

QWidget *OverlayHost::openerForNewLayer() {
    QWidget *focused = QApplication::focusWidget();
    QWidget *opener = focused;
    if (m_pendingReturn && focused && focused == m_standIn) {
        // The new layer carries the way back that was waiting.
        opener = m_pendingReturn;
        dropPendingReturn();
    } else if (m_leftBusy && focused && focused == m_leftBusyStandIn && isBusy(m_leftBusy)) {
        opener = m_leftBusy;
    }
    m_leftBusy = nullptr;
    m_leftBusyStandIn = nullptr;
    return opener;
}

namespace {
bool within(const QWidget *w, const QWidget *part) { return w && (w == part || part->isAncestorOf(w)); }

// The controls of a part that take Tab, in the order they were made: the
// part built again by the same code makes them in the same order.
QList<QWidget *> controlsOf(QWidget *part) {
    QList<QWidget *> out;
    if (part->focusPolicy() & Qt::TabFocus) out << part;
    for (QWidget *w : part->findChildren<QWidget *>())
        if (w->focusPolicy() & Qt::TabFocus) out << w;
    return out;
}

QWidget *counterpart(QWidget *control, QWidget *from, QWidget *to) {
    const QList<QWidget *> after = controlsOf(to);
    const qsizetype at = controlsOf(from).indexOf(control);
    if (at >= 0 && at < after.size()) return after[at];
    return after.isEmpty() ? to : after.first();
}
} // namespace

void OverlayHost::handOver(QWidget *from, QWidget *to) {
    if (!from || !to || from == to) return;
    OverlayHost *host = of(from);
    for (const auto &layer : std::as_const(host->m_layers))
        if (layer && within(layer->m_focusBefore, from)) layer->m_focusBefore = counterpart(layer->m_focusBefore, from, to);
    if (within(host->m_pendingReturn, from)) {
        host->m_pendingReturn->removeEventFilter(host);
        host->m_pendingReturn = counterpart(host->m_pendingReturn, from, to);
        host->m_pendingReturn->installEventFilter(host);
        host->tryPendingReturn();
    }
    QWidget *focused = QApplication::focusWidget();
    if (within(host->m_leftBusy, from)) {
        // The spinner that held a busy button's place gives way to the button:
        // the focus its neighbour kept meanwhile comes back to it.
        QWidget *back = counterpart(host->m_leftBusy, from, to);
        if (focused && focused == host->m_leftBusyStandIn && !isBusy(back)) {
            host->m_leftBusy = nullptr;
            host->m_leftBusyStandIn = nullptr;
            back->setFocus(Qt::OtherFocusReason);
            return;
        }
        host->m_leftBusy = back;
    }
    if (!within(focused, from)) return;
    QWidget *next = counterpart(focused, from, to);
    if (next->focusPolicy() != Qt::NoFocus) {
        next->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A spinner takes no focus: the nearest control holds it, and the spinner
    // stays the way back to what comes after it.
    OverlayLayer *layer = layerOf(from);
    QWidget *near = focus_order::nearestStop(layer ? static_cast<QWidget *>(layer) : host->m_window, focused);
    if (!near) return;
    near->setFocus(Qt::OtherFocusReason);
    host->m_leftBusy = next;
    host->m_leftBusyStandIn = near;
}

void OverlayHost::showToast(const QString &text, const rules::ToastStyle &style) {
    if (m_toast) m_toast->dismissNow();
    m_toast = new ToastWidget(m_window, text, style, m_toastVisibleMs, m_toastFadeMs);
    restack();
}

ToastWidget *OverlayHost::currentToast() const {
    return m_toast && !m_toast->isHidden() ? m_toast.data() : nullptr;
}

void OverlayHost::setToastTiming(int visibleMs, int fadeMs) {
    m_toastVisibleMs = visibleMs;
    m_toastFadeMs = fadeMs;
}

void OverlayHost::restack() {
    for (const auto &layer : m_layers)
        if (layer) layer->raise();
    if (m_toast) m_toast->raise();
}

void OverlayHost::scrollIntoView(QWidget *now) {
    // A click already shows what it hit; the keyboard may reach a control
    // scrolled out of sight, from outside its scroll area too.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
    // The whole control comes into view, not only a field's cursor, which is
    // all ensureWidgetVisible() looks at.
    for (QWidget *p = now->parentWidget(); p && p != m_window; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p); area && area->widget() && area->widget()->isAncestorOf(now)) {
            const QRect in(now->mapTo(area->widget(), QPoint(0, 0)), now->size());
            area->ensureVisible(in.center().x(), in.center().y(), in.width() / 2 + 16, in.height() / 2 + 16);
        }
}

void OverlayHost::focusMoved(QWidget *old, QWidget *now) {
    if (now != m_leftBusyStandIn) {
        m_leftBusy = nullptr;
        m_leftBusyStandIn = nullptr;
    }
    // Qt moves the focus on from a control disabled or hidden while it has
    // it; a layer that control opens next must not take the place Qt chose
    // for the way back. A closing layer handing its focus out is no such case.
    if (old && now && old != now && old->window() == m_window && now->window() == m_window &&
        (!old->isEnabled() || !old->isVisible())) {
        OverlayLayer *layer = layerOf(old);
        if (!layer || !layer->isClosing()) {
            m_leftBusy = old;
            m_leftBusyStandIn = now;
        }
    }
    keepFocusInside(now);
}

void OverlayHost::keepFocusInside(QWidget *now) {
    OverlayLayer *top = nullptr;
    for (auto it = m_layers.crbegin(); it != m_layers.crend(); ++it)
        if (*it && !(*it)->isClosing()) {
            top = *it;
            break;
        }
    if (!now) {
        // The focused control went away (deleted with a rebuilt page): the
        // top layer takes the focus back, so the keyboard is never lost.
        if (!top || !m_window->isActiveWindow()) return;
        QPointer<OverlayLayer> guard(top);
        QTimer::singleShot(0, this, [guard] {
            if (guard && !guard->isClosing() && !QApplication::focusWidget()) guard->focusFirst();
        });
        return;
    }
    if (now->window() != m_window) return;  // pop-ups and other windows are their own
    // The user went on elsewhere before the opener came back.
    if (m_pendingReturn && now != m_standIn) dropPendingReturn();
    scrollIntoView(now);
    if (!top || top == now || top->isAncestorOf(now)) return;
    QPointer<OverlayLayer> guard(top);
    QTimer::singleShot(0, this, [guard] {
        // A layer closing above hands the focus out while it hides, then back
        // to its opener: that return stands.
        QWidget *focused = QApplication::focusWidget();
        if (!guard || guard->isClosing() || (focused && guard->isAncestorOf(focused))) return;
        guard->focusFirst();
    });
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_pendingReturn && (event->type() == QEvent::Show || event->type() == QEvent::EnabledChange)) {
        // Shown with its page, or enabled when its work ends; the focus
        // waits until that turn is done.
        QTimer::singleShot(0, this, &OverlayHost::tryPendingReturn);
    }
    if (watched == m_standIn && m_pendingReturn &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)) {
        // Typing or clicking where the focus waits: the focus is the user's.
        dropPendingReturn();
    }
    if (watched == m_window) {
        if (event->type() == QEvent::Resize) {
            for (const auto &layer : m_layers)
                if (layer) {
                    layer->setGeometry(m_window->rect());
                    layer->relayout();
                }
            if (m_toast) m_toast->relayout();
        } else if (event->type() == QEvent::ChildAdded) {
            // A page added after a layer opened must not cover it.
            QTimer::singleShot(0, this, &OverlayHost::restack);
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- OverlayLayer

OverlayLayer::OverlayLayer(OverlayHost *host, QWidget *content, LayerOptions options)
    : QWidget(host->window()), m_host(host), m_content(content), m_options(std::move(options)) {
    setObjectName(QStringLiteral("overlayLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_focusBefore = host->openerForNewLayer();
    content->setParent(this);
    content->show();
}

OverlayLayer::~OverlayLayer() { watchContent(false); }

void OverlayLayer::closeLayer() {
    if (m_closing) return;
    m_closing = true;
    m_waitingForStop = false;
    m_firstFocus = nullptr;
    watchContent(false);
    hide();
    m_host->layerClosed(this, m_focusBefore);
    if (m_options.onClosed) m_options.onClosed();
    deleteLater();
}

void OverlayLayer::relayout() {
    if (!m_content) return;
    // A layout's hint ignores the widget's own bounds (a fixed width): placed
    // from the bare hint, the content would grow past its centre.
    const QSize hint = m_content->sizeHint().expandedTo(m_content->minimumSize()).boundedTo(m_content->maximumSize());
    m_content->setGeometry(placement::keptInside(m_options.placement(size(), hint), size()));
}

QList<QWidget *> OverlayLayer::tabChain() const { return focus_order::tabStops(this); }

namespace {
// What the user fills or chooses in, as opposed to a button.
bool isField(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QAbstractItemView *>(w);
}
// A button with a text: the dialog's own steps, not its close or back icon.
bool isTextButton(const QWidget *w) {
    return w->inherits("design::StandardButton");
}
// The first field of a chain, else its first text button, else its first stop.
QWidget *firstStopOf(const QList<QWidget *> &chain) {
    for (QWidget *w : chain)
        if (isField(w)) return w;
    for (QWidget *w : chain)
        if (isTextButton(w)) return w;
    return chain.isEmpty() ? nullptr : chain.first();
}
} // namespace

void OverlayLayer::watchContent(bool on) {
    if (on == m_watching) return;
    m_watching = on;
    if (on) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

void OverlayLayer::focusFirst() {
    const QList<QWidget *> chain = tabChain();
    if (chain.isEmpty()) {
        // Nothing to stop at yet (a dialog that reads its data first): the
        // layer holds the focus and watches for a control to be shown.
        setFocus(Qt::OtherFocusReason);
        m_waitingForStop = !m_closing;
        watchContent(m_waitingForStop);
        return;
    }
    m_waitingForStop = false;
    QWidget *first = firstStopOf(chain);
    first->setFocus(Qt::OtherFocusReason);
    // Until the user types or clicks in the layer, the first focus follows
    // content that comes late above it (a drop-down filled by a read).
    m_firstFocus = m_userActed || m_closing ? nullptr : first;
    watchContent(m_firstFocus != nullptr);
}

void OverlayLayer::followLateContent() {
    QWidget *now = QApplication::focusWidget();
    if (m_closing) return;
    if (m_waitingForStop) {
        if (!now || now == this) focusFirst();
        return;
    }
    if (!m_firstFocus || now != m_firstFocus) return;
    if (QWidget *first = firstStopOf(tabChain()); first && first != m_firstFocus) {
        first->setFocus(Qt::OtherFocusReason);
        m_firstFocus = first;
    }
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    auto *widget = qobject_cast<QWidget *>(watched);
    const bool inside = widget && (widget == this || isAncestorOf(widget));
    if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && inside) {
        // From the user's first key or click on, the focus is theirs.
        m_userActed = true;
        m_firstFocus = nullptr;
        watchContent(m_waitingForStop);
    } else if ((type == QEvent::Show || type == QEvent::LayoutRequest) && inside && !m_retryQueued) {
        // A control shown inside the layer: looked at once the layouts of
        // that turn are done.
        m_retryQueued = true;
        QPointer<OverlayLayer> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->m_retryQueued = false;
            self->followLateContent();
        });
    }
    return QWidget::eventFilter(watched, event);
}

bool OverlayLayer::focusNextPrevChild(bool next) {
    const QList<QWidget *> chain = tabChain();
    if (chain.isEmpty()) return true;
    QWidget *focused = QApplication::focusWidget();
    while (focused && focused->focusProxy()) focused = focused->focusProxy();
    const int at = int(chain.indexOf(focused));
    if (at < 0 && focused && isAncestorOf(focused)) {
        // From a control that is no stop now (disabled or hidden while it
        // works) the focus moves to its neighbour on screen, not to the top.
        if (QWidget *near = focus_order::nearestStop(this, focused, next)) {
            near->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    const int n = int(chain.size());
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void OverlayLayer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), m_options.barrier);
}

void OverlayLayer::mousePressEvent(QMouseEvent *event) {
    m_pressOutside = !m_content || !m_content->geometry().contains(event->position().toPoint());
    event->accept();
}

void OverlayLayer::mouseReleaseEvent(QMouseEvent *event) {
    const bool outside = !m_content || !m_content->geometry().contains(event->position().toPoint());
    event->accept();
    if (m_pressOutside && outside && m_options.dismissible) closeLayer();
    m_pressOutside = false;
}

void OverlayLayer::wheelEvent(QWheelEvent *event) { event->accept(); }

void OverlayLayer::keyPressEvent(QKeyEvent *event) {
    event->accept();  // keys never reach the page beneath
    if (event->key() != Qt::Key_Escape) return;
    if (m_options.onEscape) m_options.onEscape();
    else if (m_options.dismissible) closeLayer();
}

} // namespace design
