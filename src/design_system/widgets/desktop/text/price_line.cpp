/*
 * Paints a currency prefix and a number side by side on one baseline. sizeHint measures the same
 * two strings in the same two fonts, so any font change must go through currencyFont and
 * numberFont to keep the hint and the painting in agreement.
 */
#include "design_system/widgets/desktop/text/price_line.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace design {
namespace {

const QString kCurrency = QStringLiteral("R$ ");

QFont currencyFont() { return fonts::font(16, 500); }
QFont numberFont() { return fonts::font(22, 600); }

} // namespace

PriceLine::PriceLine(QString number, QWidget *parent) : QWidget(parent), m_number(std::move(number)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QSize PriceLine::sizeHint() const {
    const QFontMetricsF number(numberFont());
    const qreal w = QFontMetricsF(currencyFont()).horizontalAdvance(kCurrency) + number.horizontalAdvance(m_number);
    // The width is rounded up and given 2 px of slack; the height is the number font's line
    // height.
    return QSize(qCeil(w) + 2, qCeil(number.height()));
}

void PriceLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF number(numberFont());
    // Centres the number font's line box in the widget. A 40 px widget with a 30 px face of ascent
    // 24 puts the baseline at 5 + 24 = 29, and the currency text sits on the same baseline.
    const qreal baseline = (height() - number.height()) / 2 + number.ascent();
    p.setFont(currencyFont());
    p.setPen(palette::color(palette::secondaryGrey));
    p.drawText(QPointF(0, baseline), kCurrency);
    p.setFont(numberFont());
    p.setPen(palette::color(palette::textDark));
    p.drawText(QPointF(QFontMetricsF(currencyFont()).horizontalAdvance(kCurrency), baseline), m_number);
}

} // namespace design
