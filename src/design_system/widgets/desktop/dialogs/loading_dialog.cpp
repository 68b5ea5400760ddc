/*
 * Builds the waiting panel and opens it as an overlay layer. The constructor sets a white spinner
 * and, when a title is given, a wrapped centred label between two stretches, so both sit in the
 * vertical middle; paintEvent draws a translucent dark rounded fill behind them. Left-button
 * releases inside the panel feed the tap counter, and when the counter says so the panel closes
 * the layer that holds it. showLoadingDialog creates the panel with no parent and passes it to the
 * OverlayHost of the context's window.
 */
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/shared/loading_widget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace design {

LoadingDialog::LoadingDialog(QString title, QWidget *parent) : QWidget(parent), m_title(std::move(title)) {
    setObjectName(QStringLiteral("loadingDialog"));
    // Only the rounded fill from paintEvent is painted, so the corners outside it stay
    // see-through.
    setAttribute(Qt::WA_NoSystemBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(15);
    layout->addStretch();
    layout->addWidget(new LoadingWidget(25, Qt::white, this), 0, Qt::AlignHCenter);
    if (!m_title.isEmpty()) {
        auto *label = new design::TextLabel(m_title, this);
        label->setObjectName(QStringLiteral("loadingTitle"));
        label->setFont(fonts::font(12, 400));
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // Clicks pass through the text, so a tap on the title still reaches mouseReleaseEvent and
        // counts.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    layout->addStretch();
}

void LoadingDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 15, 15);
    p.fillPath(path, palette::atOpacity(palette::textDark, 0.6));
}

void LoadingDialog::mouseReleaseEvent(QMouseEvent *event) {
    // Accepted before the checks, so no release on the panel goes on to its parent, counted or
    // not.
    event->accept();
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Closes the layer holding this panel, not whichever layer is on top.
    if (m_counter.tap()) LayerHandle::containing(this).close();
}

LayerHandle showLoadingDialog(const QWidget *context, const QString &title) {
    OverlayHost *host = OverlayHost::of(context);
    // A context whose window has no host opens nothing and gets an empty handle.
    if (!host) return {};
    const bool hasTitle = !title.isEmpty();
    LayerOptions options;
    options.dismissible = false;
    // hasTitle is copied into the rule because placement runs later; the panel's own size is
    // ignored.
    options.placement = [hasTitle](const QSize &window, const QSize &) {
        return rules::loadingPanelRect(window, hasTitle);
    };
    return host->open(new LoadingDialog(title), std::move(options));
}

} // namespace design
