/*
 * Builds one card row for a freight in progress: a driver slot, the protocol, the route between
 * two painted markers, the price and three round action buttons. The driver slot starts with a
 * spinner. showFace replaces it once DriverFaces has an answer for the freight's driver.
 * DriverFaces caches one Face per driver id and batches the ids asked for during a build into a
 * single queued read. It then emits faceReady for each id read, found or not. Cards built without
 * faces make a DriverFaces of their own from the workspace's HomeController.
 */
#include "app/modules/home/submodules/freight/widgets/in_progress_freight_card.h"

#include "app/modules/home/home_controller.h"
#include "design_system/formatting/formatting.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/card_glyphs.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/price_line.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/http/redaction.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace design;

namespace {

constexpr Glyph kChat{GlyphFont::Material, 0xE0B7};        // chat
constexpr Glyph kForward{GlyphFont::Material, 0xE5C8};     // arrow_forward
constexpr Glyph kPin{GlyphFont::FontAwesomeSolid, 0xF3C5};  // map marker

// A marker at each end of a dotted line, beside the two cities.
class RouteMarks : public QWidget {
public:
    // The fixed 20 by 64 size matches the 64-pixel route column, so each marker sits beside one
    // 32-pixel city label.
    RouteMarks() {
        setFixedSize(20, 64);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor grey = palette::color(palette::secondaryGrey);
        // The top mark spans y 6 to 26 and the bottom mark y 38 to 58. The dotted line runs from
        // 25 to 39, so it just touches both.
        const QRectF top(0, 6, width(), 20);
        const QRectF bottom(0, 38, width(), 20);
        QPen dots(grey, 1.5, Qt::DotLine);
        dots.setCapStyle(Qt::RoundCap);
        p.setPen(dots);
        p.drawLine(QPointF(width() / 2.0, top.bottom() - 1), QPointF(width() / 2.0, bottom.top() + 1));
        paintGlyph(p, top, glyphs::routeMarker, grey, 15);
        paintGlyph(p, bottom, kPin, palette::color(palette::warningOrange), 15);
    }
};

} // namespace

InProgressFreightCard::InProgressFreightCard(Inputs inputs, QWidget *parent)
    : QWidget(parent), _in(std::move(inputs)) {
    const core::FreightModel &f = _in.freight;
    _showName = !f.nomeMotoristaResponsavel.isEmpty();
    // The panel is painted inset by kSpacing above and below, so the visible card is exactly
    // _in.height. For example, a height of 80 with a spacing of 8 gives a widget 96 high.
    setFixedHeight(int(_in.height) + 2 * kSpacing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor dark = palette::color(palette::textDark);

    _driverSlot = new QWidget;
    // The name and the cities give up width on a narrow list, so the price
    // and the actions stay on the card.
    if (_showName) {
        _driverSlot->setMinimumWidth(120);
        _driverSlot->setMaximumWidth(230);
    } else {
        _driverSlot->setFixedWidth(65);
    }
    _driverLayout = new QHBoxLayout(_driverSlot);
    _driverLayout->setContentsMargins(0, 0, 0, 0);
    _driverLayout->setSpacing(10);
    _driverLayout->addWidget(new LoadingWidget(25, palette::color(palette::warningOrange)), 0, Qt::AlignCenter);

    _protocol = new ElidedLabel(f.protocolo, fonts::font(15, 500), dark);
    _protocol->setFixedWidth(100);

    auto *route = new QWidget;
    route->setFixedHeight(64);
    route->setMinimumWidth(120);
    route->setMaximumWidth(260);
    _pickup = new ElidedLabel(f.enderecoPartida.cidade, fonts::font(16), dark);
    _delivery = new ElidedLabel(f.enderecoDestino.cidade, fonts::font(16), dark);
    for (ElidedLabel *city : {_pickup, _delivery}) city->setFixedHeight(32);
    auto *cities = new QVBoxLayout;
    cities->setContentsMargins(0, 0, 0, 0);
    cities->setSpacing(0);
    cities->addWidget(_pickup);
    cities->addWidget(_delivery);
    auto *routeRow = new QHBoxLayout(route);
    routeRow->setContentsMargins(0, 0, 0, 0);
    routeRow->setSpacing(10);
    routeRow->addWidget(new RouteMarks);
    routeRow->addLayout(cities, 1);

    // Wraps each callback so that an empty one makes its button a no-op instead of calling an
    // empty std::function.
    auto call = [](const Callback &callback) {
        return [callback] {
            if (callback) callback();
        };
    };
    _driverButton = roundActionButton(cardGlyphs::person, QStringLiteral("Ver dados do motorista"), call(_in.onShowDriver));
    _chatButton = roundActionButton(kChat, QStringLiteral("Abrir mensagens com o motorista"), call(_in.onChat));
    _detailsButton = new SimpleIconButton({.height = 40,
                                           .width = 40,
                                           .iconColor = palette::color(palette::mutedGrey),
                                           .iconSize = 24,
                                           .icon = kForward,
                                           .tooltip = QStringLiteral("Ver detalhes do frete"),
                                           .onTap = call(_in.onOpenDetails)});

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, kSpacing, 20, kSpacing);
    row->setSpacing(0);
    // Full width first (the columns line up from card to card), the
    // stretch only takes what is left.
    row->addWidget(_driverSlot, 100);
    if (_showName) row->addWidget(new VerticalDivider);
    else row->addSpacing(10);
    row->addWidget(_protocol);
    row->addWidget(new VerticalDivider);
    row->addWidget(route, 100);
    row->addWidget(new VerticalDivider);
    row->addWidget(new PriceLine(format::number(f.precoFrete)));
    row->addStretch(1);
    row->addWidget(_driverButton);
    row->addSpacing(15);
    row->addWidget(_chatButton);
    row->addSpacing(15);
    row->addWidget(_detailsButton);

    if (!_in.faces) {
        // Alone (a test, a gallery): a set of faces of its own.
        _in.faces = DriverFaces::ofWorkspace(_in.home);
    }
    const QString driverId = f.idMotoristaResponsavel;
    // A face already cached is shown at once, and no faceReady connection is made.
    if (const DriverFaces::Face *face = _in.faces->face(driverId)) {
        showFace(*face);
        return;
    }
    connect(_in.faces.get(), &DriverFaces::faceReady, this, [this, driverId](const QString &id) {
        // Ignores other drivers' faces and any face that arrives after this card has already left
        // the loading state.
        if (id != driverId || _block != DriverBlock::Loading) return;
        if (const DriverFaces::Face *face = _in.faces->face(driverId)) showFace(*face);
    });
    // A read that ended at once has already told.
    if (const DriverFaces::Face *face = _in.faces->face(driverId); face && _block == DriverBlock::Loading) showFace(*face);
}

void InProgressFreightCard::showFace(const DriverFaces::Face &face) {
    // Deletes every widget in the slot, which includes the spinner or an earlier face, before the
    // new one is added.
    while (QLayoutItem *item = _driverLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A Face with an empty driverId, as read gives for a driver it did not find, shows the
    // placeholder picture.
    const bool hasPicture = !face.driverId.isEmpty() && !face.picture.isNull();
    auto *cover = new CoverPicture(hasPicture ? face.picture : brand::pixmap(brand::kPersonPlaceholder),
                                   {.clipRadius = 32.5, .borderRadius = 32.5});
    cover->setFixedSize(DriverFaces::kPictureSize, DriverFaces::kPictureSize);
    _driverLayout->addWidget(cover);
    _block = hasPicture ? DriverBlock::Picture : DriverBlock::Placeholder;
    _name = nullptr;
    // The name appears only with a real picture and a non-empty responsible-driver name; otherwise
    // a stretch fills the slot.
    if (hasPicture && _showName) {
        _name = new ElidedLabel(face.name, fonts::font(15, 500), palette::color(palette::textDark));
        _driverLayout->addWidget(_name, 1);
    } else {
        _driverLayout->addStretch(1);
    }
}

std::shared_ptr<DriverFaces> DriverFaces::ofWorkspace(std::shared_ptr<HomeController> home) {
    return std::make_shared<DriverFaces>([home](QStringList ids) -> QCoro::Task<QList<core::DriverModel>> {
        // Without a HomeController the reader returns an empty list, so every requested id
        // resolves to an empty Face.
        if (!home) co_return QList<core::DriverModel>{};
        co_return co_await home->getDrivers(std::move(ids));
    });
}

const DriverFaces::Face *DriverFaces::face(const QString &driverId) {
    if (const auto known = _known.constFind(driverId); known != _known.cend()) return &*known;
    // An id already waiting on a read is not queued a second time, and nullptr is returned until
    // the read finishes.
    if (!_pending.contains(driverId)) {
        _pending.insert(driverId, true);
        // Cards are built several at once: their drivers go out together
        // once the build has returned to the loop.
        if (_queued.isEmpty()) QMetaObject::invokeMethod(this, &DriverFaces::readQueued, Qt::QueuedConnection);
        _queued.append(driverId);
    }
    return nullptr;
}

void DriverFaces::readQueued() {
    if (_queued.isEmpty()) return;
    // std::exchange empties _queued before the read starts, so ids asked for during the read form
    // a new batch.
    read(std::exchange(_queued, {}));
}

QCoro::Task<void> DriverFaces::read(QStringList driverIds) {
    QPointer<DriverFaces> self(this);
    // The reader is copied so the read keeps working from a local while suspended.
    const Reader reader = _read;
    QHash<QString, Face> faces;
    if (reader) {
        try {
            const QList<core::DriverModel> drivers = co_await reader(driverIds);
            for (const core::DriverModel &driver : drivers) {
                // Drivers without an id are skipped, since they cannot be matched to a requested
                // id.
                if (driver.id.isEmpty()) continue;
                Face face;
                face.driverId = driver.id;
                face.name = driver.nome;
                // The picture stays null when there is no profile image, so showFace falls back to
                // the placeholder.
                if (!driver.imagemPerfil.isEmpty())
                    face.picture = pictureOrPlaceholder(driver.imagemPerfil, brand::kPersonPlaceholder,
                                                        QSize(kPictureSize, kPictureSize));
                faces.insert(driver.id, face);
            }
        } catch (const std::exception &e) {
            qDebug().noquote() << "reading the freights' drivers failed:" << platform::redactText(QString::fromUtf8(e.what()));
        }
    }
    if (!self) co_return;
    // A driver not found, or not read, shows as no driver.
    for (const QString &id : driverIds) {
        _pending.remove(id);
        // faces.value gives a default Face for an id the reader did not return, so each id ends up
        // known and leaves _pending.
        _known.insert(id, faces.value(id));
    }
    // Signals go out only after the whole batch is stored, so any card reacting to one id already
    // sees every face of the batch.
    for (const QString &id : driverIds) Q_EMIT faceReady(id);
}

// Empty unless showFace added a name label.
QString InProgressFreightCard::driverName() const { return _name ? _name->text() : QString(); }

QString InProgressFreightCard::priceText() const { return QStringLiteral("R$ ") + format::number(_in.freight.precoFrete); }

void InProgressFreightCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintCardPanel(p, QRectF(rect()).adjusted(0, kSpacing, 0, -kSpacing), palette::color(palette::mobileInputFill), 10);
}
