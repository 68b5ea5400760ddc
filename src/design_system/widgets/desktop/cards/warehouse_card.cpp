/*
 * Lays out one warehouse as a fixed-height row: a shaded house mark, a name of fixed width, a
 * divider, the address line over the CEP, then round QR-code and edit buttons. The card itself
 * takes no taps; only the two buttons act, each forwarding to its callback when one is set. As in
 * the other panelled cards, the widget is kSpacing taller than the panel at the top and at the
 * bottom, and paintEvent insets the panel to match.
 */
#include "design_system/widgets/desktop/cards/warehouse_card.h"

#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/card_glyphs.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace design {

WarehouseCard::WarehouseCard(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(std::move(inputs)) {
    setFixedHeight(kPanelHeight + 2 * kSpacing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor dark = palette::color(palette::textDark);

    auto *house = new design::TextLabel;
    house->setFixedSize(36, 36);
    // Scaling makes the mark fill the 36-pixel box whatever size monochromeMark returns.
    house->setScaledContents(true);
    house->setPixmap(monochromeMark(brand::kHouseIcon, palette::color(palette::mutedGrey), MarkTone::Shaded));

    m_name = new ElidedLabel(m_in.name, fonts::font(15, 500), dark);
    // A fixed width places the divider at the same x in every card of the same width.
    m_name->setFixedWidth(250);
    m_address = new ElidedLabel(m_in.addressLine, fonts::font(16), dark);
    // The prefix is always added, so an empty post code shows just "CEP: ".
    m_postCode = new ElidedLabel(QStringLiteral("CEP: ") + m_in.postCode, fonts::font(16), dark);
    auto *address = new QVBoxLayout;
    address->setSpacing(2);
    address->addStretch(1);
    for (ElidedLabel *l : {m_address, m_postCode}) {
        // Ignored width lets long address lines be cut by the ElidedLabel rather than widen the
        // row.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        address->addWidget(l);
    }
    address->addStretch(1);

    // Both buttons are built with empty tool tips, so neither shows one.
    m_qrCode = roundActionButton(cardGlyphs::qrCode, QString(), [this] {
        if (m_in.onQrCode) m_in.onQrCode();
    });
    m_edit = roundActionButton(cardGlyphs::pencil, QString(), [this] {
        if (m_in.onEdit) m_in.onEdit();
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, kSpacing, 20, kSpacing);
    row->setSpacing(0);
    row->addWidget(house);
    row->addSpacing(10);
    row->addWidget(m_name);
    row->addWidget(new VerticalDivider);
    // The address column takes all the width left after the fixed parts.
    row->addLayout(address, 1);
    row->addSpacing(15);
    row->addWidget(m_qrCode);
    row->addSpacing(15);
    row->addWidget(m_edit);
    row->addSpacing(15);
}

void WarehouseCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Inset by kSpacing to match the margins the constructor adds to the fixed height.
    paintCardPanel(p, QRectF(rect()).adjusted(0, kSpacing, 0, -kSpacing), palette::color(palette::mobileInputFill),
                   10);
}

} // namespace design
