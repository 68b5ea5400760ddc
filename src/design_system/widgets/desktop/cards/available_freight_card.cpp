/*
 * Builds one freight row in a single horizontal layout over a painted panel. The row holds a muted
 * brand mark, the protocol, a route of pickup and delivery cities beside a marker, the price, and
 * four round buttons. The driver button's glyph, tool tip and callback are chosen once in the
 * constructor from the linked flag; the card keeps its own copy of the freight, so later model
 * changes do not alter it.
 */
#include "design_system/widgets/desktop/cards/available_freight_card.h"

#include "design_system/formatting/formatting.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/card_glyphs.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/price_line.h"
#include "design_system/widgets/desktop/text/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace design {
namespace {

// Two route glyphs joined by a dotted line, beside the two city lines.
class RouteMarker : public QWidget {
public:
    // Sized to the 64 px route column; it ignores the mouse so clicks fall through.
    RouteMarker() {
        setFixedSize(20, 64);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor grey = palette::color(palette::secondaryGrey);
        // Each glyph box is centred on a city line: two 32 px labels stacked in 64 px have centres
        // at 16 and 48.
        const QRectF top(0, 16 - 10, width(), 20);
        const QRectF bottom(0, 48 - 10, width(), 20);
        QPen dots(grey, 1.5, Qt::DotLine);
        dots.setCapStyle(Qt::RoundCap);
        p.setPen(dots);
        // The dots run from y 25 to 39, one pixel inside each glyph box.
        p.drawLine(QPointF(width() / 2.0, top.bottom() - 1), QPointF(width() / 2.0, bottom.top() + 1));
        paintGlyph(p, top, glyphs::routeMarker, grey, 15);
        paintGlyph(p, bottom, glyphs::routeMarker, grey, 15);
    }
};

} // namespace

// m_linked is read once from the copied freight, so the driver button chosen below never changes
// for this card.
AvailableFreightCard::AvailableFreightCard(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_in(std::move(inputs)), m_linked(m_in.freight.statusFrete.vinculado.situacao) {
    // 80 for the panel plus 5 above and 5 below, 90 in all.
    setFixedHeight(kPanelHeight + 2 * kSpacing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor dark = palette::color(palette::textDark);
    const core::FreightModel &f = m_in.freight;

    auto *brand = new design::TextLabel;
    brand->setFixedSize(40, 40);
    brand->setScaledContents(true);
    brand->setPixmap(monochromeMark(brand::kDrovanaIcon, palette::color(palette::mutedGrey)));

    m_protocol = new ElidedLabel(f.protocolo, fonts::font(15, 500), dark);
    m_protocol->setFixedWidth(100);

    auto *route = new QWidget;
    route->setFixedSize(300, 64);
    m_pickup = new ElidedLabel(f.enderecoPartida.cidade, fonts::font(16), dark);
    m_delivery = new ElidedLabel(f.enderecoDestino.cidade, fonts::font(16), dark);
    for (ElidedLabel *city : {m_pickup, m_delivery}) city->setFixedHeight(32);
    auto *cities = new QVBoxLayout;
    cities->setContentsMargins(0, 0, 0, 0);
    cities->setSpacing(0);
    cities->addWidget(m_pickup);
    cities->addWidget(m_delivery);
    auto *routeRow = new QHBoxLayout(route);
    routeRow->setContentsMargins(0, 0, 0, 0);
    routeRow->setSpacing(10);
    routeRow->addWidget(new RouteMarker);
    routeRow->addLayout(cities, 1);

    auto *price = new PriceLine(format::number(f.precoFrete));

    // Wraps a copy of the callback so a tap with an empty one does nothing. The copy is taken now,
    // so the card keeps the callbacks it was built with.
    auto call = [](const Callback &callback) {
        return [callback] {
            if (callback) callback();
        };
    };
    // Linked freights get the person glyph and onShowDriver; others get the add-person glyph and
    // onLinkDriver.
    m_driver = m_linked
                   ? roundActionButton(cardGlyphs::person, QStringLiteral("Ver dados do motorista"),
                                       call(m_in.onShowDriver))
                   : roundActionButton(cardGlyphs::personAdd, QStringLiteral("Vincular um motorista ao frete"),
                                       call(m_in.onLinkDriver));
    m_edit = roundActionButton(cardGlyphs::pencil, QString(), call(m_in.onEdit));
    // No callback is passed, so a tap does nothing; the tool tip shows the view count.
    m_views = roundActionButton(cardGlyphs::views,
                                QStringLiteral("Visualizações: ") + QString::number(f.visualizacoes), {});
    m_views->setCursor(Qt::ArrowCursor);  // an indicator: a tap does nothing
    m_open = chevronButton(call(m_in.onOpen));

    auto *row = new QHBoxLayout(this);
    // The vertical margins equal kSpacing, matching the gaps paintEvent leaves above and below the
    // panel.
    row->setContentsMargins(20, kSpacing, 20, kSpacing);
    row->setSpacing(0);
    row->addWidget(brand);
    row->addSpacing(10);
    row->addWidget(m_protocol);
    row->addWidget(new VerticalDivider);
    row->addWidget(route);
    row->addWidget(new VerticalDivider);
    row->addWidget(price);
    // The stretch takes the spare width, pushing the four buttons to the right edge.
    row->addStretch(1);
    row->addWidget(m_driver);
    row->addSpacing(15);
    row->addWidget(m_edit);
    row->addSpacing(15);
    row->addWidget(m_views);
    row->addSpacing(15);
    row->addWidget(m_open);
}

// Built from the model with the same format::number call that fed the PriceLine, prefixed with the
// currency sign.
QString AvailableFreightCard::priceText() const {
    return QStringLiteral("R$ ") + format::number(m_in.freight.precoFrete);
}

void AvailableFreightCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Inset by kSpacing at top and bottom, so the panel fills 80 of the 90 px, with corners of
    // radius 10.
    paintCardPanel(p, QRectF(rect()).adjusted(0, kSpacing, 0, -kSpacing), palette::color(palette::mobileInputFill),
                   10);
}

} // namespace design
