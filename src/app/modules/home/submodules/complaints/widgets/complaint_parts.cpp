/*
 * Shared pieces of the complaints section: status text and colour derived from a complaint's
 * steps, redacted error text for failure panels, the rounded dialog panel, and the title row with
 * its close button.
 */
#include "app/modules/home/submodules/complaints/widgets/complaint_parts.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "platform/errors.h"
#include "platform/http/redaction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace complaints {

using namespace design;

// Resolvido takes precedence over emAnalise; a complaint with neither done reads as open.
QString statusText(const core::ComplaintModel &c) {
    if (c.status.resolvido.situacao) return QStringLiteral("Resolvida");
    if (c.status.emAnalise.situacao) return QStringLiteral("Em análise");
    return QStringLiteral("Aberta");
}

// Red while novo is done and resolvido is not, whatever emAnalise says. Otherwise orange while
// emAnalise is done, else green.
QColor statusColor(const core::ComplaintModel &c) {
    if (c.status.novo.situacao && !c.status.resolvido.situacao) return palette::color(palette::errorRed);
    if (c.status.emAnalise.situacao) return palette::color(palette::warningOrange);
    return palette::color(palette::successGreen);
}

// A PlatformError's message is used in place of what(). Either text goes through redactText before
// it is shown.
QString errorTextOf(const std::exception &e) {
    if (const auto *p = dynamic_cast<const platform::PlatformError *>(&e)) return platform::redactText(p->message());
    return platform::redactText(QString::fromUtf8(e.what()));
}

void DialogPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, _fill);
}

// The title stretches, which pushes the close button to the right; onClose is moved into the
// button's tap.
QWidget *titleRow(const QString &title, Callback onClose, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = styledLabel(title, label_styles::panelTitle, row);
    label->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(label, 1);
    auto *close = new SimpleIconButton({.height = 36, .width = 36, .iconColor = palette::color(palette::mutedGrey),
                                        .iconSize = 28, .radius = 18, .icon = kArrowDown, .onTap = std::move(onClose)},
                                       row);
    close->setObjectName(QStringLiteral("closeButton"));
    layout->addWidget(close);
    return row;
}

} // namespace complaints
