#include "design_system/overlay/overlay_host.h"

#include "design_system/overlay/toast_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QTimer>

namespace design {

namespace placement {
LayerPlacement centred() {
    return [](const QSize &window, const QSize &hint) {
        const QSize size = hint.boundedTo(window);
        return QRect(QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 2), size);
    };
}
LayerPlacement fixed(QSize size) {
    return [size](const QSize &window, const QSize &) {
        return QRect(QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 2), size);
    };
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
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepFocusInside(now); });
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

void OverlayHost::layerClosed(OverlayLayer *layer) {
    m_layers.removeAll(layer);
    m_layers.removeAll(nullptr);
    if (!m_layers.isEmpty()) m_layers.last()->focusFirst();
    Q_EMIT layersChanged();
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

void OverlayHost::keepFocusInside(QWidget *now) {
    if (!now || now->window() != m_window) return;  // pop-ups and other windows are their own
    OverlayLayer *top = nullptr;
    for (auto it = m_layers.crbegin(); it != m_layers.crend(); ++it)
        if (*it && !(*it)->isClosing()) {
            top = *it;
            break;
        }
    if (!top || top == now || top->isAncestorOf(now)) return;
    QPointer<OverlayLayer> guard(top);
    QTimer::singleShot(0, this, [guard] {
        if (guard && !guard->isClosing()) guard->focusFirst();
    });
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event) {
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
    m_focusBefore = QApplication::focusWidget();
    content->setParent(this);
    content->show();
}

void OverlayLayer::closeLayer() {
    if (m_closing) return;
    m_closing = true;
    hide();
    m_host->layerClosed(this);
    if (m_host->layerCount() == 0 && m_focusBefore) m_focusBefore->setFocus(Qt::OtherFocusReason);
    if (m_options.onClosed) m_options.onClosed();
    deleteLater();
}

void OverlayLayer::relayout() {
    if (m_content) m_content->setGeometry(placement::keptInside(m_options.placement(size(), m_content->sizeHint()), size()));
}

QList<QWidget *> OverlayLayer::tabChain() const {
    // A widget with a focus proxy hands its focus on, so the chain holds the
    // proxy's final target once; otherwise Shift+Tab from the target lands on
    // its container, which sends the focus straight back.
    QList<QWidget *> chain;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        QWidget *target = w;
        while (target->focusProxy()) target = target->focusProxy();
        if (!isAncestorOf(target) || chain.contains(target)) continue;
        if ((target->focusPolicy() & Qt::TabFocus) && target->isEnabled() && target->isVisibleTo(this))
            chain.append(target);
    }
    return chain;
}

void OverlayLayer::focusFirst() {
    const QList<QWidget *> chain = tabChain();
    if (chain.isEmpty()) setFocus(Qt::OtherFocusReason);
    else chain.first()->setFocus(Qt::OtherFocusReason);
}

bool OverlayLayer::focusNextPrevChild(bool next) {
    const QList<QWidget *> chain = tabChain();
    if (chain.isEmpty()) return true;
    QWidget *focused = QApplication::focusWidget();
    while (focused && focused->focusProxy()) focused = focused->focusProxy();
    const int at = int(chain.indexOf(focused));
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
    if (event->key() == Qt::Key_Escape && m_options.dismissible) closeLayer();
}

} // namespace design
