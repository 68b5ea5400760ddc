/*
 * Turns a freight and its driver into label-value lines with linesFor, which both the constructor
 * and heightFor call, so the height a list computes ahead of time matches the built card. Each
 * line is a LabelValueLine that paints its label and value on one baseline and ignores the mouse,
 * so every click lands on the card. The card's size is fixed: the width comes from Inputs, the
 * height from heightFor.
 */
#include "design_system/widgets/desktop/cards/light_freight_card_desktop.h"

#include "design_system/formatting/formatting.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace design {
namespace {

// Space above and below the text of each line; a line is the rounded-up value-font height plus 6.
constexpr int kLinePadding = 3;

// "Label: " in grey and the value right after it, darker and heavier; a value
// that does not fit is cut with an ellipsis.
class LabelValueLine : public QWidget {
public:
    LabelValueLine(QString label, QString value) : m_label(std::move(label)), m_value(std::move(value)) {
        // Clicks pass through to the card so a tap on any line counts as a tap on the card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(lineHeight());
        // The label already ends in ": ", so the accessible name reads as "Label: value".
        setAccessibleName(m_label + m_value);
    }
    // Static so heightFor can measure a line without building any widgets.
    static int lineHeight() { return qCeil(QFontMetricsF(valueFont()).height()) + 2 * kLinePadding; }
    QSize sizeHint() const override {
        const qreal w = QFontMetricsF(labelFont()).horizontalAdvance(m_label) +
                        QFontMetricsF(valueFont()).horizontalAdvance(m_value);
        // The two advances are summed before rounding up, and one pixel is added on top.
        return QSize(qCeil(w) + 1, height());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF lm(labelFont());
        const QFontMetricsF vm(valueFont());
        // Label and value share one baseline taken from the value font; both fonts are size 13, so
        // the texts line up.
        const qreal baseline = kLinePadding + vm.ascent();
        // Clamped to the width, so a label wider than the line leaves the value no room at the
        // right edge.
        const qreal labelWidth = qMin<qreal>(lm.horizontalAdvance(m_label), width());
        p.setFont(labelFont());
        p.setPen(palette::color(palette::secondaryGrey));
        p.drawText(QPointF(0, baseline), lm.elidedText(m_label, Qt::ElideRight, width()));
        p.setFont(valueFont());
        p.setPen(palette::color(palette::textDark));
        p.drawText(QPointF(labelWidth, baseline), vm.elidedText(m_value, Qt::ElideRight, width() - labelWidth));
    }

private:
    static QFont labelFont() { return fonts::font(13, 400); }
    static QFont valueFont() { return fonts::font(13, 500); }
    QString m_label;
    QString m_value;
};

} // namespace

QList<LightFreightCardDesktop::Line> LightFreightCardDesktop::linesFor(const core::FreightModel &f,
                                                                      const core::DriverModel &driver) {
    QList<Line> lines;
    if (!driver.nome.isEmpty()) lines.append({QStringLiteral("Motorista: "), driver.nome});
    // The CNPJ line depends on the driver's id, not on its cnpj, so a driver with an id but no
    // CNPJ gets a line with an empty value.
    if (!driver.id.isEmpty()) lines.append({QStringLiteral("CNPJ: "), driver.cnpj});
    lines.append({QStringLiteral("Frete Nº: "), f.protocolo});
    lines.append({QStringLiteral("Vínculo: "), format::date(f.statusFrete.vinculado.modificadoEm)});
    const core::FreightStatusItemModel &end = f.statusFrete.finalizado;
    // Shows the finishing date once situacao is set, otherwise "Não concluído".
    lines.append({QStringLiteral("Situação: "),
                  end.situacao ? format::date(end.modificadoEm) : QStringLiteral("Não concluído")});
    lines.append({QStringLiteral("Cidade de coleta: "), f.enderecoPartida.cidade});
    lines.append({QStringLiteral("Cidade de entrega: "), f.enderecoDestino.cidade});
    lines.append({QStringLiteral("Tara: "), format::kilograms(f.tara)});
    lines.append({QStringLiteral("Valor: "), format::money(f.precoFrete)});
    return lines;
}

int LightFreightCardDesktop::heightFor(const core::FreightModel &freight, const core::DriverModel &driver) {
    // The 16 is the 8-pixel top and bottom margins set in the constructor. For a line height of
    // 20, nine lines need 16 + 180 = 196, above the 160 minimum; without a driver, seven lines
    // need 156, so 160 is used.
    const int needed = 16 + int(linesFor(freight, driver).size()) * LabelValueLine::lineHeight();
    return qMax(kMinimumHeight, needed);
}

LightFreightCardDesktop::LightFreightCardDesktop(Inputs inputs, QWidget *parent)
    : TappableCard(parent), m_in(std::move(inputs)), m_lines(linesFor(m_in.freight, m_in.driver)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(5, 8, 5, 8);
    column->setSpacing(0);
    // The stretches on both sides centre the lines when the minimum height is more than they need.
    column->addStretch(1);
    for (const Line &line : m_lines)
        column->addWidget(new LabelValueLine(line.first, line.second));
    column->addStretch(1);
    setFixedSize(qRound(m_in.width), heightFor(m_in.freight, m_in.driver));
    connect(this, &TappableCard::tapped, this, [this] {
        if (m_in.onTap) m_in.onTap();
    });
}

void LightFreightCardDesktop::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The fill and border are fixed here; Inputs.fillColor and borderColor are never read.
    paintCardPanel(p, rect(), palette::color(palette::mobileInputFill), 10, palette::color(palette::hintDark), 1.5);
}

} // namespace design
