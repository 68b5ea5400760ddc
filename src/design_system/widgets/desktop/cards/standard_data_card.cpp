/*
 * Shows a value to copy next to the Pix symbol, with an optional caption above it and an orange
 * copy button on the right. The widget is kSpacing taller than the panel at the top and at the
 * bottom, and paintEvent insets the panel by the same amount, so stacked cards keep an unpainted
 * gap between them. The button and copy() follow one path: write the clipboard, read it back, and
 * show the toast only if the value is there.
 */
#include "design_system/widgets/desktop/cards/standard_data_card.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/card_glyphs.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/desktop/text/wrapped_text.h"
#include "design_system/widgets/manager/custom_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace design {

StandardDataCard::StandardDataCard(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(std::move(inputs)) {
    // 140 for the panel plus 5 above and 5 below gives 150.
    setFixedHeight(kPanelHeight + 2 * kSpacing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor dark = palette::color(palette::textDark);

    auto *pix = new design::TextLabel;
    pix->setFixedSize(24, 24);
    pix->setPixmap(glyphPixmap(cardGlyphs::pix, dark, 24));

    auto *label = new WrappedText(m_in.label, fonts::font(14, 500), palette::color(palette::hintDark));
    label->setLineHeight(1.3);
    // An empty caption is hidden, leaving the value alone and centred by the stretches.
    label->setVisible(!m_in.label.isEmpty());
    m_value = new WrappedText(m_in.value, fonts::font(12, 500), dark);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(label);
    texts->addWidget(m_value);
    texts->addStretch(1);

    const QColor orange = palette::color(palette::warningOrange);
    m_copy = new SimpleIconButton({.height = 40, .width = 40, .fillColor = orange, .iconColor = Qt::white,
                                   .borderColor = orange, .iconSize = 20, .radius = 50, .icon = cardGlyphs::copy,
                                   .tooltip = QStringLiteral("Copiar ") + m_in.label, .onTap = [this] { copy(); }});

    auto *row = new QHBoxLayout(this);
    // The top margin is 4 more than the bottom one: 9 against 5.
    row->setContentsMargins(20, kSpacing + 4, 20, kSpacing);
    row->setSpacing(0);
    row->addWidget(pix, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    row->addLayout(texts, 1);
    row->addSpacing(20);
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
}

void StandardDataCard::copy() {
    QClipboard *clipboard = QGuiApplication::clipboard();
    // An empty value is written too; reading it back also gives an empty string, so the toast
    // still shows.
    clipboard->setText(m_in.value);
    // The toast confirms only a write that took.
    if (clipboard->text() == m_in.value) CustomToast(this).standardToast();
}

void StandardDataCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Inset by kSpacing to match the margins the constructor adds to the fixed height.
    paintCardPanel(p, QRectF(rect()).adjusted(0, kSpacing, 0, -kSpacing), Qt::white, 10,
                   QColor::fromRgba(0x66303134), 1.5);
}

} // namespace design
