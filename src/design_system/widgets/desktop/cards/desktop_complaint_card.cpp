/*
 * Lays out one complaint as a fixed-height row: four label-over-value columns split by dividers,
 * then an empty 24-pixel slot that paintEvent fills with the chevron. The value labels are kept in
 * m_values in column order, so values() returns them in that order and statusLabel() picks the
 * third. A tap reaches onTap through TappableCard's tapped signal.
 */
#include "design_system/widgets/desktop/cards/desktop_complaint_card.h"

#include "design_system/formatting/formatting.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/cards/card_glyphs.h"
#include "design_system/widgets/desktop/text/elided_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace design {

DesktopComplaintCard::DesktopComplaintCard(Inputs inputs, QWidget *parent)
    : TappableCard(parent), m_in(std::move(inputs)) {
    // The height is always kHeight; Inputs.height is never read.
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const core::ComplaintModel &c = m_in.complaint;
    const QColor dark = palette::color(palette::textDark);
    // Each column holds its caption, its value, the caption's font size and whether both texts are
    // centred; only the opening time uses a 15 caption and centring.
    const struct {
        QString label;
        QString value;
        int labelSize;
        bool centred;
    } columns[] = {
        {QStringLiteral("Frete"), c.protocoloFrete, 14, false},
        {QStringLiteral("Motivo"), c.motivo, 14, false},
        {QStringLiteral("Status"), format::complaintStatusLabel(c.status), 14, false},
        {QStringLiteral("Abertura"), format::shortDateTime(c.abertoEm), 15, true},
    };

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(0);
    bool first = true;
    for (const auto &column : columns) {
        // A divider goes before every column but the first, so the four columns get three
        // dividers.
        if (!first) row->addWidget(new VerticalDivider);
        first = false;
        auto *label = new ElidedLabel(column.label, fonts::font(column.labelSize, 500), dark);
        auto *value = new ElidedLabel(column.value, fonts::font(14, 500), dark);
        for (ElidedLabel *l : {label, value}) {
            // Ignored width keeps a long value from widening its column; the stretch factor of 1
            // below gives all four columns equal width, and the ElidedLabel cuts what does not
            // fit.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            if (column.centred) l->setAlignment(Qt::AlignCenter);
        }
        // The order here is the column order: index 2 is Status, which statusLabel() relies on.
        m_values << value;
        auto *cell = new QVBoxLayout;
        cell->setSpacing(4);
        // The stretches above and below centre the caption and value pair vertically in the
        // 100-pixel row.
        cell->addStretch(1);
        cell->addWidget(label);
        cell->addWidget(value);
        cell->addStretch(1);
        row->addLayout(cell, 1);
    }
    row->addSpacing(20);
    auto *chevron = new QWidget;
    chevron->setFixedSize(24, 24);
    // Transparent to the mouse so a press on the chevron falls through to the card and counts as a
    // tap.
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The chevron is drawn by paintEvent at this widget's place.
    chevron->setObjectName(QStringLiteral("chevron"));
    row->addWidget(chevron);
    // onTap may be empty, so it is checked before each call.
    connect(this, &TappableCard::tapped, this, [this] {
        if (m_in.onTap) m_in.onTap();
    });
}

QStringList DesktopComplaintCard::values() const {
    QStringList out;
    for (const ElidedLabel *v : m_values) out << v->text();
    return out;
}

void DesktopComplaintCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintCardPanel(p, rect(), palette::color(palette::mobileInputFill), 10);
    // The chevron widget is laid out by this card's own layout, so its geometry is already in card
    // coordinates and can be painted into directly.
    if (const auto *chevron = findChild<QWidget *>(QStringLiteral("chevron")))
        paintGlyph(p, chevron->geometry(), cardGlyphs::chevron, palette::color(palette::mutedGrey), 20);
}

} // namespace design
