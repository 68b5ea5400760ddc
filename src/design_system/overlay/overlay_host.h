#pragma once

// In-window modal layers and toasts over a top-level widget.
//
// One OverlayHost belongs to each top-level window. Every dialog, panel and
// picker of the system is a layer on it: a barrier over the page with the
// content placed from the window's size, so sizes follow the window. Toasts
// sit above every layer and let the mouse through.
//
//   auto *host = design::OverlayHost::install(mainWindow);   // once, at start-up
//
//   // Open a layer; the host owns `panel` from now on.
//   design::LayerHandle handle = design::OverlayHost::of(this)->open(panel, {
//       .dismissible = true,                                   // barrier tap and Esc close it
//       .placement = design::LayerPlacement::relative(0.7, 0.7),
//   });
//   handle.close();   // closes that layer only; does nothing when already closed
//
//   design::CustomToast(this).successToast("Salvo!");          // custom_toast.h
//   auto loading = design::showLoadingDialog(this, "Salvando..."); // loading_dialog.h
//   ... co_await work ...; loading.close();
//   design::TakeADecisionDialog::show(this, {...});            // take_a_decision_dialog.h
//
// A layer is always closed through its own handle (or by the content asking
// for its own layer with LayerHandle::containing(widget)), never by removing
// whatever is on top, so a late close cannot take down another dialog.

#include "design_system/widgets/shared/feedback_rules.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

namespace design {

class OverlayLayer;
class ToastWidget;

// Where a layer's content sits, from the window's size and the content's size hint.
using LayerPlacement = std::function<QRect(const QSize &window, const QSize &contentHint)>;

namespace placement {
// Centred at the content's size hint (the default).
LayerPlacement centred();
// Centred at a fixed size.
LayerPlacement fixed(QSize size);
// Centred at a share of the window's width and height.
LayerPlacement relative(qreal widthShare, qreal heightShare);
// How far a layer that had to shrink to the window stays from its edges.
inline constexpr int kWindowMargin = 16;
// The rect a layer gets: rect as placed when it lies inside the window,
// otherwise shrunk to the window less kWindowMargin and kept inside it.
QRect keptInside(QRect rect, const QSize &window);
} // namespace placement

namespace focus_order {
// Indexes of rects in reading order: rows from top to bottom, each row from
// left to right. A rect joins the row of the rect above it when its middle
// lies above that rect's bottom edge, so controls of one line of a form that
// differ a little in height stay in one row.
QList<int> readingOrder(const QList<QRect> &rects);
// Whether the keyboard may stop at w inside root: it takes Tab, is enabled
// and shown, is not a scroll area's frame, and no ancestor up to root clips
// it away (a page slid out of its viewport); a scroll area's body counts as
// in sight, since focus scrolls it into view.
bool isTabStop(const QWidget *w, const QWidget *root);
// The Tab stops under root in reading order; the controls inside a scroll
// area keep their order inside it, wherever it is scrolled to.
QList<QWidget *> tabStops(const QWidget *root);
// The stop under root that comes after (or before) from on screen, from
// being a control that is no stop now (disabled, hidden); nullptr when root
// has no other stop.
QWidget *nearestStop(const QWidget *root, QWidget *from, bool next = true);
// Where the keyboard starts on a page under root: its first stop that takes
// typing, else its first stop; nullptr when it has none.
QWidget *firstField(const QWidget *root);
// Tab and Shift+Tab inside root through its parts in the order given, each
// part's stops in reading order: for a page read column by column whose rows,
// made later, join the window's focus chain last. Past either end the focus
// goes on to the window's next stop outside root. False when the focus is on
// none of those stops, and nothing moved.
bool stepThroughParts(QWidget *root, const QList<QWidget *> &parts, bool next);
} // namespace focus_order

struct LayerOptions {
    bool dismissible = false;               // a tap on the barrier or Esc closes the layer
    QColor barrier = QColor(0, 0, 0, 138);  // black at 54 %
    LayerPlacement placement{};             // empty: placement::centred()
    std::function<void()> onClosed;         // after the layer closed, however it closed
    // What Esc does instead of closing the layer: a form that a tap outside
    // must not close still leaves on Esc the way its "Cancelar" does.
    std::function<void()> onEscape;
};

// An onEscape that presses button (a form's "Cancelar") while it lives.
std::function<void()> pressOnEscape(QAbstractButton *button);

// A handle on one open layer. Copies refer to the same layer.
class LayerHandle {
public:
    LayerHandle() = default;
    explicit LayerHandle(OverlayLayer *layer);

    // Closes this layer only; nothing happens when it is already closed.
    void close() const;
    bool isOpen() const;
    QWidget *content() const;

    // The handle of the layer that holds widget (an invalid handle when none does).
    static LayerHandle containing(const QWidget *widget);

private:
    QPointer<OverlayLayer> m_layer;
};

class OverlayHost : public QObject {
    Q_OBJECT
public:
    // Installs the host on a top-level widget; returns the existing one if any.
    static OverlayHost *install(QWidget *window);
    // The host of the window that holds widget, installed on first use.
    static OverlayHost *of(const QWidget *widget);

    QWidget *window() const { return m_window; }

    // Opens content as the new top layer. The host takes ownership of content.
    LayerHandle open(QWidget *content, LayerOptions options = {});
    // Open layers, bottom first.
    QList<LayerHandle> layers() const;
    int layerCount() const;

    // Shows a toast above every layer, replacing the one on screen.
    // A toast without a style of its own takes the layer's defaults.
    void showToast(const QString &text, const rules::ToastStyle &style = {});
    // The toast on screen (nullptr when none).
    ToastWidget *currentToast() const;
    // How long a toast stays, counted from when it is shown, and its fades.
    void setToastTiming(int visibleMs, int fadeMs);
    int toastVisibleMs() const { return m_toastVisibleMs; }

    // A part of a page (a list's row) is built again as `to`: the focus inside
    // `from`, and each open layer's way back to a control of it, move to the
    // control at the same place in `to` (its first control when there is no
    // such place). Called while `from` is still shown. When `to` takes no
    // focus (a spinner in a busy button's place), the focus moves to the
    // nearest stop meanwhile and `to` stays the way back.
    static void handOver(QWidget *from, QWidget *to);

Q_SIGNALS:
    void layersChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OverlayHost(QWidget *window);
    void layerClosed(OverlayLayer *layer, QWidget *focusBefore);
    void scrollIntoView(QWidget *now);
    void restack();
    void focusMoved(QWidget *old, QWidget *now);
    void keepFocusInside(QWidget *now);
    void awaitReturn(QWidget *opener, QWidget *standIn);
    void dropPendingReturn();
    void tryPendingReturn();
    // The control a layer opened now goes back to.
    QWidget *openerForNewLayer();

    QWidget *m_window;
    // The opener of a closed layer that could not take the focus then (out
    // of sight while its list read again, or disabled while its work ran):
    // it takes the focus back from m_standIn once shown and enabled, unless
    // the user moved on or typed meanwhile.
    QPointer<QWidget> m_pendingReturn;
    QPointer<QWidget> m_standIn;
    // A control that lost the focus by being disabled or hidden (a button
    // busy with its work), while the focus stays where Qt moved it: a layer
    // opened meanwhile goes back to that control, not to the stand-in.
    QPointer<QWidget> m_leftBusy;
    QPointer<QWidget> m_leftBusyStandIn;
    QList<QPointer<OverlayLayer>> m_layers;
    QPointer<ToastWidget> m_toast;
    int m_toastVisibleMs = 3500;
    int m_toastFadeMs = 250;
    friend class OverlayLayer;
};

// One modal layer: the barrier over the whole window and the content on it.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    OverlayLayer(OverlayHost *host, QWidget *content, LayerOptions options);
    ~OverlayLayer() override;

    QWidget *content() const { return m_content; }
    bool isClosing() const { return m_closing; }
    void closeLayer();
    void relayout();
    // Focus on the first field, or the first text button when there is none.
    void focusFirst();
    // The focusable widgets of the layer in Tab order (screen order), each
    // focus proxy's target once.
    QList<QWidget *> tabChain() const;
    // The control the focus goes back to when the layer closes.
    QWidget *opener() const { return m_focusBefore; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class OverlayHost;
    void watchContent(bool on);
    void followLateContent();

    OverlayHost *m_host;
    QWidget *m_content;
    LayerOptions m_options;
    bool m_closing = false;
    bool m_pressOutside = false;
    bool m_watching = false;        // the application's events pass the layer's filter
    bool m_waitingForStop = false;  // nothing to focus yet: the layer holds the focus
    bool m_retryQueued = false;
    bool m_userActed = false;       // a key or a click in the layer
    QPointer<QWidget> m_firstFocus; // the first focus given, until the user acts
    QPointer<QWidget> m_focusBefore;
};

} // namespace design
