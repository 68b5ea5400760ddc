/*
 * A two-step dialog that links one of the drivers interested in a freight to that freight. Step
 * one is a DriverSelectionPage: it lists the interested drivers as LinkDriverCard rows, fed by
 * live streams of the freight and its drivers, and falls back to a one-time read while the live
 * freight is absent. The chosen driver and the per-row ticks live in FreightController
 * (selectedDriverToLink and driverIndexList), which the cards, the page and the dialog all read
 * and change. Step two shows a summary, and "Vincular" calls addDriverToFreight with a link time
 * that is kept across retries. A QVariantAnimation slides the two pages inside a clipped viewport.
 */
#include "app/modules/home/submodules/freight/linking/link_driver_dialog.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/linking/driver_details_dialog.h"
#include "app/modules/home/submodules/freight/repository/freight_error_text.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "design_system/formatting/formatting.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/dialog_button_row.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/outlined_table_text.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/error_text.h"
#include "design_system/widgets/shared/live_data_notice.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "design_system/widgets/shared/painted_button.h"
#include "platform/http/redaction.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

using namespace design;
using core::DriverModel;
using core::FreightModel;

namespace {

// ARGB values; they are painted only after going through palette::color, or compared by QRgb where
// a LabelStyle takes one.
constexpr QRgb kOrange = 0xFFFFB23F;
constexpr QRgb kLinkAmber = 0xFFFFC107;
constexpr QRgb kCardGrey = 0xFFEDEDED;
constexpr Glyph kChatIcon{GlyphFont::Material, 0xE0B7};  // chat
constexpr Glyph kCheck{GlyphFont::Material, 0xE5CA};

// Turns any exception into the text shown to the user, passing freight_errors::textFor a
// description of the action that failed.
QString errorOf(const std::exception &e, const char *action) { return freight_errors::textFor(e, action); }

// Five stars showing a rating with fractions.
class StarRow : public QWidget {
public:
    // The width holds exactly five 24-pixel stars side by side, so the widget is 120 by 24.
    explicit StarRow(double rating, QWidget *parent) : QWidget(parent), m_rating(rating) { setFixedSize(5 * 24, 24); }
    void setRating(double r) {
        m_rating = r;
        update();
    }

protected:
    // Each star is drawn in the faint tint first, so unfilled stars still show their outline
    // shape. The amber fill is then clipped to the rating's share of that star.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 5; ++i) {
            const QPainterPath star = starAt(QRectF(i * 24, 0, 24, 24));
            p.fillPath(star, QColor::fromRgba(0x40FFC107));
            // A star's share is rating minus its index, clamped to 0..1. For a rating of 3.4,
            // stars 0 to 2 get 1.0, star 3 gets 0.4 (a clip 9.6 pixels wide), and star 4 gets 0
            // and is skipped.
            const double fill = std::clamp(m_rating - i, 0.0, 1.0);
            if (fill <= 0) continue;
            p.save();
            // The clip keeps only the left part of the star, so a fraction reads left to right.
            p.setClipRect(QRectF(i * 24, 0, 24 * fill, 24));
            p.fillPath(star, palette::color(kLinkAmber));
            p.restore();
        }
    }

private:
    // Builds a five-pointed star from ten points that alternate between the outer and the inner
    // radius. The points start straight up (-π/2) and step by π/5, which is 36°. In a 24-pixel box
    // the outer radius is 11.04 and the inner one about 4.97. The centre sits one pixel low to
    // balance the shape visually.
    static QPainterPath starAt(const QRectF &box) {
        QPainterPath path;
        const QPointF c = box.center() + QPointF(0, 1);
        const double outer = box.width() * 0.46, inner = outer * 0.45;
        for (int k = 0; k < 10; ++k) {
            const double a = -M_PI / 2 + k * M_PI / 5;
            const double r = k % 2 ? inner : outer;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            // Only the first point starts the path; every later point draws a line from the one
            // before.
            k ? path.lineTo(pt) : path.moveTo(pt);
        }
        path.closeSubpath();
        return path;
    }
    double m_rating;
};

// The round tick of the single choice: a button, so Tab reaches it and
// Space or Enter ticks it.
class Tick : public PaintedButton {
public:
    // The ticked state is asked for at each paint instead of being stored, so the tick always
    // shows what the owner currently reports. The press callback runs on each click, whether it
    // comes from the mouse, Space or Enter.
    Tick(std::function<bool()> on, std::function<void()> press, QWidget *parent)
        : PaintedButton(parent), m_on(std::move(on)) {
        setFixedSize(28, 28);
        setObjectName(QStringLiteral("linkDriverTick"));
        setAccessibleName(QStringLiteral("Selecionar motorista"));
        connect(this, &QAbstractButton::clicked, this, std::move(press));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 3-pixel inset leaves a 22 by 22 box inside the 28-pixel button, so the interaction
        // overlay painted over the full rect has room around it.
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        if (m_on()) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette::color(kOrange));
            p.drawRoundedRect(box, 5, 5);
            paintGlyph(p, box, kCheck, Qt::white, 18);
        } else {
            p.setPen(QPen(palette::color(palette::mutedGrey), 2));
            p.setBrush(Qt::white);
            p.drawRoundedRect(box, 5, 5);
        }
        // Painted last, on top of either state.
        paintInteraction(p, QRectF(rect()), 7, Qt::white);
    }

private:
    std::function<bool()> m_on;
};

// The two-step bar: the current step orange, the other dark at half opacity.
class StepBar : public QWidget {
public:
    // Keeps a pointer to the owner's step counter and reads it at every paint. The counter must
    // outlive the bar, and whoever changes it must call update for the bar to change. The 90-pixel
    // width fits two 43-pixel segments with a 4-pixel gap.
    explicit StepBar(const int *step, QWidget *parent) : QWidget(parent), m_step(step) { setFixedSize(90, 6); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 2; ++i) {
            // Step 1 lights segment 0 and step 2 lights segment 1; any other value leaves both
            // dark.
            p.setBrush(*m_step == i + 1 ? palette::color(kOrange) : palette::atOpacity(palette::textDark, 0.5));
            p.drawRoundedRect(QRectF(i * 47, 0, 43, 6), 3, 3);
        }
    }

private:
    const int *m_step;
};

} // namespace

namespace linking {

QList<DriverModel> interestedRows(const QList<DriverModel> &drivers, const QStringList &interested, bool requireApproval) {
    const QSet<QString> wanted(interested.begin(), interested.end());
    QList<DriverModel> rows;
    QSet<QString> kept;
    for (const DriverModel &d : drivers) {
        if (!wanted.contains(d.id) || kept.contains(d.id)) continue;
        if (requireApproval && !d.status.aprovado.situacao) continue;
        kept.insert(d.id);
        rows.append(d);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const DriverModel &a, const DriverModel &b) {
        // Case-sensitive comparison goes by UTF-16 code units, so every upper-case name sorts
        // before any lower-case one ("Zé" before "ana").
        return QString::compare(a.nome, b.nome, Qt::CaseSensitive) < 0;
    });
    return rows;
}

// Returns an empty string for zero or fewer, which render uses to hide the line. A single person
// is written zero-padded as "01". Two or more are written unpadded, for example 3 gives "3 pessoas
// demonstraram interesse nessa carga".
QString interestLine(int n) {
    if (n <= 0) return {};
    if (n == 1) return QStringLiteral("01 pessoa demonstrou interesse nessa carga");
    return QString::number(n) + QStringLiteral(" pessoas demonstraram interesse nessa carga");
}

} // namespace linking

// --- LinkDriverCard ------------------------------------------------------

LinkDriverCard::LinkDriverCard(Inputs inputs, std::shared_ptr<FreightController> freights, QWidget *parent)
    : QWidget(parent), _in(std::move(inputs)), _freights(std::move(freights)) {
    setObjectName(QStringLiteral("linkDriverCard"));
    // The height comes from the page: 85 for live rows and 80 for one-time rows.
    setFixedHeight(int(_in.height));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(10, 3, 12, 4);
    col->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    // Both lambdas capture this; the tick is a child of the card, so it cannot call them after the
    // card is gone.
    _tick = new Tick([this] { return isTicked(); }, [this] { toggle(); }, this);
    top->addWidget(_tick);
    auto *picture = new CoverPicture(pictureOrPlaceholder(_in.driver.imagemPerfil, brand::kPersonPlaceholder),
                                     {.clipRadius = 25, .borderColor = Qt::transparent, .borderRadius = 25, .borderGap = 0},
                                     this);
    // The picture follows the row height: 50 pixels for the 85-pixel live rows and 46 for the
    // 80-pixel one-time rows.
    const int side = _in.height >= 85 ? 50 : 46;
    picture->setFixedSize(side, side);
    top->addWidget(picture);
    auto *info = new QVBoxLayout;
    info->setSpacing(0);
    auto *name = new ElidedLabel(_in.driver.nome, fonts::font(18), palette::color(palette::textDark), this);
    info->addWidget(name);
    auto *starsRow = new QHBoxLayout;
    starsRow->setSpacing(8);
    _stars = new StarRow(_in.rating, this);
    starsRow->addWidget(_stars);
    // The count starts at the inputs' value (0 from the page) and is replaced by setRating once
    // the ratings arrive.
    _count = styledLabel(QStringLiteral("total de avaliações: ") + QString::number(_in.ratingCount),
                         LabelStyle{12, 400, palette::secondaryGrey}, this);
    starsRow->addWidget(_count);
    starsRow->addStretch(1);
    info->addLayout(starsRow);
    top->addLayout(info, 1);
    // A missing onChat makes the button do nothing when tapped, instead of calling an empty
    // function.
    _chat = new SimpleIconButton({.height = 40,
                                  .width = 40,
                                  .fillColor = palette::color(kOrange),
                                  .iconColor = Qt::white,
                                  .iconSize = 20,
                                  .radius = 20,
                                  .icon = kChatIcon,
                                  .tooltip = QStringLiteral("Conversar com o motorista"),
                                  .onTap = [this] { if (_in.onChat) _in.onChat(); }},
                                 this);
    top->addWidget(_chat);
    col->addLayout(top);
    // Any change to the controller's linking state repaints this tick. This is how ticking one
    // card clears the look of another, since each tick asks isTicked again. Without a controller
    // the card never repaints on its own.
    if (_freights) connect(_freights.get(), &FreightController::linkingChanged, _tick, qOverload<>(&QWidget::update));
}

// QList::value returns false for an index outside the list, so a card whose index is past the
// controller's list shows as unticked. A card with no controller is never ticked.
bool LinkDriverCard::isTicked() const {
    return _freights && _freights->driverIndexList().value(_in.index, false);
}

// Tapping an unticked card makes its driver the chosen one; tapping a ticked card sets an empty
// DriverModel::create() as chosen. Either way the card's index goes to the controller, whose
// driverIndexList then decides what every tick shows.
void LinkDriverCard::toggle() {
    if (!_freights) return;
    _freights->changeSelectedDriver(isTicked() ? DriverModel::create() : _in.driver);
    _freights->changeSelectedDriverIndex(_in.index);
    // This tick repaints at once; the other cards repaint when the controller emits
    // linkingChanged.
    _tick->update();
}

// Keeps the inputs in step with what is shown. The cast holds because the constructor always makes
// _stars a StarRow.
void LinkDriverCard::setRating(double rating, int count) {
    _in.rating = rating;
    _in.ratingCount = count;
    static_cast<StarRow *>(_stars)->setRating(rating);
    _count->setText(QStringLiteral("total de avaliações: ") + QString::number(count));
}

void LinkDriverCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The 2-pixel inset at top and bottom adds to the list's 6-pixel spacing, so cards appear 10
    // pixels apart.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 10, 10);
    p.fillPath(path, palette::color(kCardGrey));
}

// --- DriverSelectionPage -------------------------------------------------

DriverSelectionPage::DriverSelectionPage(FreightModel freight, const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _input(std::move(freight)), _home(workspace.home), _freights(workspace.freights),
      _navigator(workspace.navigator) {
    setObjectName(QStringLiteral("driverSelectionPage"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(8);
    // Starts empty; render sets the text and hides the label whenever there is no interest line.
    _interest = styledLabel(QString(), LabelStyle{13, 500, palette::secondaryGrey}, this);
    _interest->setAlignment(Qt::AlignCenter);
    _layout->addWidget(_interest);
    // While the freight and the drivers may be late they are read again at an interval, under this line.
    _lateNotice = new LiveDataNotice(QStringLiteral("Erro ao buscar motoristas\n"), this);
    _layout->addWidget(_lateNotice);

    // The stream callbacks can arrive after the page is destroyed; the QPointer turns them into
    // no-ops.
    QPointer<DriverSelectionPage> self(this);
    // Each reading of the live freight becomes the page's source of truth and clears the "gone"
    // state. It then (re)follows the interested drivers and redraws the page.
    _freightSub = _freights->streamFreight(_input.id).listen(
        [self](const FreightModel &f) {
            if (!self) return;
            self->_liveFreight = f;
            self->_freightGone = false;
            self->followInterested(f.motoristasInteressados);
            self->render();
        },
        [self](const platform::PlatformError &e) {
            if (!self) return;
            // Worked cases for a failure. NotFound after a live reading, or while already gone,
            // sets the page to gone. NotFound with no earlier live reading, or any other error,
            // clears gone, and render falls back to the one-time read.
            const bool wasLive = self->_liveFreight.has_value();
            self->_liveFreight.reset();
            // Deleted meanwhile (on another computer): its drivers are no longer
            // offered, and no earlier reading stands in for it. Otherwise
            // back to the one-time list.
            self->_freightGone = e.kind() == platform::ErrorKind::NotFound && (wasLive || self->_freightGone);
            self->render();
        });
    // With nothing live yet, this first render starts the one-time read and shows the spinner.
    render();
}

// The ids arrive by value so duplicates can be removed (the first occurrence is kept) without
// touching the freight.
void DriverSelectionPage::followInterested(QStringList ids) {
    // Only the drivers interested in this freight are followed, however many the platform has.
    ids.removeDuplicates();
    // The subscription is replaced only when none is active or the id list differs. The comparison
    // is order-sensitive, so the same ids reordered also resubscribe.
    if (_driversSub.active() && ids == _followedIds) return;
    _followedIds = ids;
    QPointer<DriverSelectionPage> self(this);
    // The list shown stands until the new one comes: the rows follow the interest list meanwhile.
    _driversSub = _home->streamDrivers(ids).listen(
        [self](const QList<DriverModel> &drivers) {
            if (!self) return;
            // A new list clears any earlier drivers error, so render moves from the error message
            // back to rows.
            self->_liveDrivers = drivers;
            self->_driversError.clear();
            self->render();
        },
        [self](const platform::PlatformError &e) {
            if (!self) return;
            // On failure the live drivers are dropped. render checks the error before the drivers,
            // so the message shows instead of the spinner.
            self->_liveDrivers.reset();
            self->_driversError = errorOf(e, "reading the drivers to link");
            self->render();
        });
}

DriverSelectionPage::~DriverSelectionPage() = default;

// Priority order: the live freight; then nothing once the freight is gone, even if the one-time
// read had one; then the one-time freight, but only when that read finished without error and with
// a non-empty id.
std::optional<FreightModel> DriverSelectionPage::freight() const {
    if (_liveFreight) return _liveFreight;
    if (_freightGone) return std::nullopt;
    if (_oneTimeDone && _oneTimeError.isEmpty() && !_oneTimeFreight.id.isEmpty()) return _oneTimeFreight;
    return std::nullopt;
}

// Returns an empty string while the label is hidden, even if it still holds old text.
QString DriverSelectionPage::interestText() const { return _interest->isVisible() ? _interest->text() : QString(); }

// render calls this on every pass without the live freight; the flag makes the read happen at most
// once per page.
void DriverSelectionPage::startOneTimeRead() {
    if (_oneTimeStarted) return;
    _oneTimeStarted = true;
    readOnce();
}

// The shared pointers and the id are copied into locals before the first await, so later steps do
// not read members of a page that may have been destroyed meanwhile.
QCoro::Task<void> DriverSelectionPage::readOnce() {
    QPointer<DriverSelectionPage> self(this);
    auto freights = _freights;
    auto home = _home;
    const QString id = _input.id;
    FreightModel freight;
    QList<DriverModel> drivers;
    QString error;
    try {
        freight = co_await freights->getFreight(id);
        // A page closed meanwhile reads no drivers.
        if (!self) co_return;
        // A freight with an empty id counts as not found: no drivers are read, and render shows
        // the missing-freight message.
        if (!freight.id.isEmpty()) drivers = co_await home->getDrivers(freight.motoristasInteressados);
    } catch (const std::exception &e) {
        error = errorOf(e, "reading the freight and its drivers");
    }
    // Results are stored even after a live freight has arrived; render simply prefers the live
    // data.
    if (!self) co_return;
    _oneTimeDone = true;
    _oneTimeError = error;
    _oneTimeFreight = freight;
    _oneTimeDrivers = drivers;
    render();
}

// The earlier rows are forgotten in every case, so a later showRows always rebuilds. The old
// content is hidden at once and deleted once control returns to the event loop.
void DriverSelectionPage::showMessage(State state, const QString &title, const QString &detail) {
    // A poll that changed nothing keeps what is on screen.
    if (_content && _state == state && _shownTitle == title && _errorText == detail) return;
    _state = state;
    _shownTitle = title;
    _errorText = detail;
    _rows.clear();
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    auto *l = new QVBoxLayout(_content);
    // With stretches of 1 above and 2 below, the spare height splits 1:2, so the message sits
    // above the middle.
    l->addStretch(1);
    if (state == State::Loading) {
        l->addWidget(new LoadingWidget(30, palette::color(palette::primaryBlue), _content), 0, Qt::AlignCenter);
    } else {
        auto *t = styledLabel(title, label_styles::body, _content);
        t->setAlignment(Qt::AlignCenter);
        t->setWordWrap(true);
        l->addWidget(t);
        if (!detail.isEmpty()) {
            auto *d = styledLabel(detail, LabelStyle{11, 400, palette::secondaryGrey}, _content);
            d->setAlignment(Qt::AlignCenter);
            d->setWordWrap(true);
            l->addWidget(d);
        }
    }
    l->addStretch(2);
    _layout->addWidget(_content, 1);
    _content->show();
}

// The check uses DriverModel's == per row and order. Any difference, or coming from a message
// state, rebuilds every card.
void DriverSelectionPage::showRows(const QList<DriverModel> &rows, qreal height) {
    // The same drivers in the same order keep their cards (and their figures).
    bool same = _state == State::List && _rows.size() == rows.size();
    for (int i = 0; same && i < rows.size(); ++i) same = _rows[i]->driver() == rows[i];
    if (same) return;
    // The tick belongs to a driver, not to a row: it follows the driver to
    // the driver's new row, and goes with the driver who left the list.
    // A tick on always goes with the chosen driver (the card sets both).
    const QString ticked =
        _freights->driverIndexList().contains(true) ? _freights->selectedDriverToLink().id : QString();
    _state = State::List;
    _errorText.clear();
    _rows.clear();
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 20, 0);
    list->setSpacing(6);
    // The index list is sized to the new rows before any card reads it, so every card's index is
    // within the list.
    _freights->clearSelectedDriversIndexList();
    _freights->fillSelectedDriversIndexList(int(rows.size()));
    int tickedRow = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (!ticked.isEmpty() && rows[i].id == ticked) tickedRow = i;
    // Worked cases. A ticked driver who moved from row 2 to row 0 is ticked at row 0. A ticked
    // driver who left the list and is still the chosen one is replaced by an empty driver. With
    // nothing ticked, the chosen driver is left alone.
    if (tickedRow >= 0) _freights->changeSelectedDriverIndex(tickedRow);
    else if (!ticked.isEmpty() && _freights->selectedDriverToLink().id == ticked)
        _freights->changeSelectedDriver(DriverModel::create());
    QPointer<DriverSelectionPage> self(this);
    for (int i = 0; i < rows.size(); ++i) {
        const DriverModel driver = rows[i];
        // Ratings start at zero and are filled in by loadRating. The chat callback holds a
        // QPointer, so a tap after the page is gone does nothing.
        auto *card = new LinkDriverCard({.height = height,
                                         .onChat = [self, driver] { if (self) self->openChat(driver); },
                                         .rating = 0,
                                         .ratingCount = 0,
                                         .driver = driver,
                                         .index = i},
                                        _freights, body);
        list->addWidget(card);
        _rows.append(card);
        loadRating(card);
    }
    list->addStretch(1);
    scroll->setWidget(body);
    // The viewport and the body are made transparent so the dialog's painted surface shows behind
    // the cards.
    scroll->viewport()->setAutoFillBackground(false);
    body->setStyleSheet(QStringLiteral("background:transparent;"));
    _content = scroll;
    _layout->addWidget(_content, 1);
    _content->show();
}

// Each card's figures are computed here from the driver's own ratings. The task is a lambda called
// at once that takes everything as parameters: a coroutine's parameters are copied into its frame,
// while the captures of a temporary lambda would not outlive the call.
void DriverSelectionPage::loadRating(LinkDriverCard *card) {
    // Each row computes its own driver's figures, leaving the controller's
    // shared fields (and the chosen driver) alone.
    QPointer<LinkDriverCard> target(card);
    auto freights = _freights;
    const QString driverId = card->driver().id;
    // A rebuilt list shows the figures already known at once.
    if (const auto known = _figures.constFind(driverId); known != _figures.cend())
        card->setRating(known->first, known->second);
    QPointer<DriverSelectionPage> self(this);
    [](QPointer<DriverSelectionPage> self, QPointer<LinkDriverCard> target, std::shared_ptr<FreightController> freights,
       QString driverId) -> QCoro::Task<void> {
        QList<double> ratings;
        try {
            ratings = co_await freights->repository().fetchDriverRatings(driverId);
        } catch (const std::exception &e) {
            // The failure is only logged, with its text passed through redactText; the card keeps
            // what it shows.
            qDebug().noquote() << "driver ratings:" << platform::redactText(QString::fromUtf8(e.what()));
            co_return;
        }
        if (ratings.isEmpty()) co_return;
        double sum = 0.0;
        for (double r : ratings) sum += r;
        // For ratings [5, 4, 3] the average is 4.0 with a count of 3, so the card fills four stars
        // and shows "total de avaliações: 3".
        const double average = sum / ratings.size();
        // The figures are cached by driver id even when the card is gone, so a rebuilt list gets
        // them at once.
        if (self) self->_figures.insert(driverId, {average, int(ratings.size())});
        if (target) target->setRating(average, int(ratings.size()));
    }(self, target, freights, driverId);
}

QCoro::Task<void> DriverSelectionPage::openChat(DriverModel driver) {
    // Runs through app::guardedAction, keyed by the driver's id. The navigator is copied into the
    // lambda so it does not depend on the page's member later.
    auto action = app::guardedAction(this, {.name = "opening the chat with a driver to link", .key = driver.id},
                                     [this, navigator = _navigator, driver](app::ActionRun &run) -> QCoro::Task<void> {
                                         const QPointer<QWidget> context(this);
                                         co_await run(navigator->openChat(context, driver));
                                     });
    co_await std::move(action);
}

// Decision order with a live freight: the drivers error, then the spinner until drivers arrive,
// then empty, then 85-pixel rows of approved drivers only. A freight known to be gone shows the
// missing message. Otherwise the one-time read gives: spinner, error, missing (empty id), empty,
// then 80-pixel rows without the approval filter.
void DriverSelectionPage::render() {
    const auto showInterest = [this](const FreightModel &f) {
        // The line counts the raw interested id list, so it can show more people than there are
        // rows when ids repeat or drivers are unapproved or unknown.
        const QString line = linking::interestLine(int(f.motoristasInteressados.size()));
        _interest->setText(line);
        _interest->setVisible(!line.isEmpty());
    };
    if (_liveFreight) {
        showInterest(*_liveFreight);
        if (!_driversError.isEmpty()) return showMessage(State::Error, QStringLiteral("Erro ao buscar motoristas"), _driversError);
        if (!_liveDrivers) return showMessage(State::Loading, {}, {});
        const auto rows = linking::interestedRows(*_liveDrivers, _liveFreight->motoristasInteressados, true);
        if (rows.isEmpty()) return showMessage(State::Empty, QStringLiteral("Ninguém demonstrou interesse ainda."), {});
        return showRows(rows, 85);
    }
    if (_freightGone) {
        _interest->setVisible(false);
        return showMessage(State::FreightMissing, QStringLiteral("Erro ao buscar dados do frete"),
                           QStringLiteral("Erro: id vazio ou não encontrado"));
    }
    // The one-time list until the live freight is there.
    startOneTimeRead();
    if (!_oneTimeDone) {
        _interest->setVisible(false);
        return showMessage(State::Loading, {}, {});
    }
    if (!_oneTimeError.isEmpty()) {
        _interest->setVisible(false);
        return showMessage(State::Error, QStringLiteral("Erro ao buscar motoristas"), _oneTimeError);
    }
    if (_oneTimeFreight.id.isEmpty()) {
        _interest->setVisible(false);
        return showMessage(State::FreightMissing, QStringLiteral("Erro ao buscar dados do frete"),
                           QStringLiteral("Erro: id vazio ou não encontrado"));
    }
    showInterest(_oneTimeFreight);
    const auto rows = linking::interestedRows(_oneTimeDrivers, _oneTimeFreight.motoristasInteressados, false);
    if (rows.isEmpty()) return showMessage(State::Empty, QStringLiteral("Ninguém demonstrou interesse ainda."), {});
    showRows(rows, 80);
}

// --- LinkDriverToFreightDialog ---------------------------------------------

LinkDriverToFreightDialog::LinkDriverToFreightDialog(FreightModel freight, const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _freight(std::move(freight)), _workspace(workspace), _home(workspace.home),
      _freights(workspace.freights) {
    // The object name gives the dialog a stable handle for lookup.
    setObjectName(QStringLiteral("linkDriverToFreightDialog"));
    // As wide as its two buttons; shorter than its height on a short window (the list scrolls).
    setFixedWidth(sizeHint().width());
    // The linked driver, if any, counts as chosen until another row is ticked.
    _freights->clearSelectedDriversIndexList();
    _freights->fillSelectedDriver(_freight.idMotoristaResponsavel, _freight.nomeMotoristaResponsavel);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(25, 22, 25, 24);
    col->setSpacing(0);
    // The bar reads _step through this pointer, so every change of _step must be followed by
    // goToPage, which repaints it.
    _stepBar = new StepBar(&_step, this);
    col->addWidget(_stepBar, 0, Qt::AlignHCenter);
    col->addSpacing(18);

    auto *heading = new QHBoxLayout;
    heading->addWidget(styledLabel(QStringLiteral("Seleção do Motorista"), label_styles::panelTitle, this));
    heading->addStretch(1);
    heading->addWidget(
        styledLabel(QStringLiteral("#") + _freight.protocolo, label_styles::fieldTitle.withColor(kOrange), this));
    col->addLayout(heading);
    col->addSpacing(14);

    auto *company = new QHBoxLayout;
    company->setSpacing(14);
    auto *logo = new CoverPicture(pictureOrPlaceholder(_freight.logoEmpresa, brand::kCompanyPlaceholder),
                                  {.clipRadius = 10, .borderColor = palette::color(palette::idleBorderGrey), .borderRadius = 10,
                                   .borderGap = 0},
                                  this);
    logo->setFixedSize(120, 90);
    company->addWidget(logo);
    auto *companyText = new QVBoxLayout;
    companyText->addStretch(1);
    // The name shown is the current company from HomeController, not one read from the freight.
    auto *corporate = new ElidedLabel(_home->currentCompany().razaoSocial, fonts::font(16, 600),
                                      palette::color(palette::textDark), this);
    companyText->addWidget(corporate);
    companyText->addSpacing(4);
    companyText->addWidget(styledLabel(QStringLiteral("R$ ") + format::number(_freight.precoFrete) +
                                           QStringLiteral("   |   ") + format::wholeNumber(_freight.tara) +
                                           QStringLiteral(" KG"),
                                       label_styles::bodySmall.withColor(palette::secondaryGrey), this));
    companyText->addStretch(1);
    company->addLayout(companyText, 1);
    col->addLayout(company);
    col->addSpacing(16);

    // The two pages side by side in a clipped viewport; only the buttons move them.
    _viewport = new QWidget(this);
    _viewport->setObjectName(QStringLiteral("linkDriverPages"));
    _selection = new DriverSelectionPage(_freight, _workspace, _viewport);
    _summaryPage = new QWidget(_viewport);
    _summaryLayout = new QVBoxLayout(_summaryPage);
    _summaryLayout->setContentsMargins(0, 10, 0, 0);
    _summaryLayout->setSpacing(0);
    col->addWidget(_viewport, 1);
    col->addSpacing(18);

    // Animates _pagePosition between 0 (selection page) and 1 (summary page).
    _pager = new QVariantAnimation(this);
    _pager->setDuration(kPageMs);
    _pager->setEasingCurve(QEasingCurve::InCubic);
    // Every animation step moves both pages.
    connect(_pager, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _pagePosition = v.toDouble();
        placePages();
    });

    // Both callbacks choose by _step: the left button leaves or goes back, and the right one
    // proceeds or links.
    auto *buttons = new DialogButtonRow({.cancelLabel = QStringLiteral("Sair"),
                                         .confirmLabel = QStringLiteral("Prosseguir"),
                                         .height = 50,
                                         .cancelWidth = 180,
                                         .confirmWidth = 250,
                                         .fontSize = 16,
                                         .spacing = 20,
                                         .centred = true,
                                         .onCancel = [this] { pressLeft(); },
                                         .onConfirm = [this] { linkDriver(); }},
                                        this);
    // The buttons are kept so updateButtons can relabel them for each step.
    _left = buttons->cancelButton();
    _right = buttons->confirmButton();
    col->addWidget(buttons);
}

LinkDriverToFreightDialog *LinkDriverToFreightDialog::open(const QWidget *context, const FreightModel &freight,
                                                           const Workspace &workspace,
                                                           std::function<void()> onClosed) {
    // The dialog is made with no parent and handed to the overlay host, which shows it centred and
    // calls onClosed when its layer closes.
    auto *dialog = new LinkDriverToFreightDialog(freight, workspace);
    // A tap outside must not lose a choice, but Esc leaves as "Sair" does, from either step.
    const auto leave = [guard = QPointer<LinkDriverToFreightDialog>(dialog)] {
        if (guard && !guard->isBusy()) LayerHandle::containing(guard).close();
    };
    OverlayHost::of(context)->open(dialog, {.dismissible = false,
                                            .placement = placement::centred(),
                                            .onClosed = std::move(onClosed),
                                            .onEscape = leave});
    return dialog;
}

// Worked case: a 500-pixel viewport at position 0.5 gives x = 250, with the selection page at -250
// and the summary at 250. At 0 the selection page fills the viewport, and at 1 the summary does.
void LinkDriverToFreightDialog::placePages() {
    const QSize size = _viewport->size();
    const int x = int(std::lround(_pagePosition * size.width()));
    _selection->setGeometry(-x, 0, size.width(), size.height());
    _summaryPage->setGeometry(size.width() - x, 0, size.width(), size.height());
}

bool LinkDriverToFreightDialog::isMoving() const { return _pager->state() == QAbstractAnimation::Running; }

// A resize re-places the pages at the current position, so a shown page keeps filling the
// viewport.
void LinkDriverToFreightDialog::resizeEvent(QResizeEvent *) { placePages(); }

// The slide starts from the current position, so reversing mid-slide continues from where the
// pages are. Callers set _step first, since the labels and the step bar read it here.
void LinkDriverToFreightDialog::goToPage(int page) {
    _pager->stop();
    _pager->setStartValue(_pagePosition);
    _pager->setEndValue(double(page));
    _pager->start();
    updateButtons();
    _stepBar->update();
}

// Step 1 shows "Sair" and "Prosseguir"; step 2 shows "Voltar" and "Vincular".
void LinkDriverToFreightDialog::updateButtons() {
    auto left = _left->inputs();
    left.label = _step == 1 ? QStringLiteral("Sair") : QStringLiteral("Voltar");
    _left->setInputs(left);
    auto right = _right->inputs();
    right.label = _step == 1 ? QStringLiteral("Prosseguir") : QStringLiteral("Vincular");
    _right->setInputs(right);
}

// Each entry is a row's label followed by its value, in the order findChildren returns them.
QStringList LinkDriverToFreightDialog::summary() const {
    QStringList out;
    for (auto *row : _summaryPage->findChildren<OutlinedTableText *>())
        out << row->labelView()->text() + row->valueView()->text();
    return out;
}

// Empties the summary first: row widgets are deleted once control returns to the event loop, and
// the layout items (including the old stretch) are deleted now.
void LinkDriverToFreightDialog::fillSummary() {
    while (QLayoutItem *item = _summaryLayout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // The summary names whoever the controller holds as chosen when the method runs.
    const DriverModel &chosen = _freights->selectedDriverToLink();
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Coleta da carga: "), _freight.enderecoPartida.cidade + QStringLiteral(" - ") + _freight.enderecoPartida.uf},
        {QStringLiteral("Entrega da carga: "), _freight.enderecoDestino.cidade + QStringLiteral(" - ") + _freight.enderecoDestino.uf},
        {QStringLiteral("Tipo da carga: "), _freight.tipoCarga},
        {QStringLiteral("Motorista: "), chosen.nome},
    };
    // Only the first and the last of the four rows get isFirst and isLast, for their outline ends.
    for (int i = 0; i < rows.size(); ++i)
        _summaryLayout->addWidget(new OutlinedTableText({.height = 40,
                                                         .isFirst = i == 0,
                                                         .isLast = i == rows.size() - 1,
                                                         .label = rows[i].first,
                                                         .value = rows[i].second,
                                                         .borderColor = palette::color(palette::dividerGrey),
                                                         .fillColor = Qt::white},
                                                        _summaryPage));
    _summaryLayout->addStretch(1);
}

// Ignored while a link runs. On step 2 it goes back to the list, and on step 1 it closes the
// dialog's layer.
void LinkDriverToFreightDialog::pressLeft() {
    if (_busy) return;
    if (_step == 2) {
        _step = 1;
        goToPage(0);
        return;
    }
    LayerHandle::containing(this).close();
}

// Ignored while busy. Without a chosen driver it only shows a toast and stays on the current step.
// Step 1 fills the summary and slides to it; only step 2 goes on to link.
QCoro::Task<void> LinkDriverToFreightDialog::linkDriver() {
    if (_busy) co_return;
    if (_freights->selectedDriverToLink().id.isEmpty()) {
        CustomToast(this).errorToast(QStringLiteral("Selecione um motorista para prosseguir"));
        co_return;
    }
    if (_step == 1) {
        _step = 2;
        fillSummary();
        goToPage(1);
        co_return;
    }
    FreightModel freight = _freight;
    const DriverModel picked = _freights->selectedDriverToLink();
    // Picking the driver already linked ends with a success toast and closes the dialog, without
    // calling the controller.
    if (freight.idMotoristaResponsavel == picked.id) {
        CustomToast(window()).successToast(QStringLiteral("O motorista escolhido já está vinculado ao frete."));
        LayerHandle::containing(this).close();
        co_return;
    }
    // One link is one action until it succeeds: pressed again after a
    // failure it keeps its time, which tells the repository that a link it
    // finds so dated is its own (the answer was lost, the push is still due).
    const QString replacing = freight.idMotoristaResponsavel;
    // Worked case: a press at time T fails, and a second press with the same driver and the same
    // replaced driver still sends T. Choosing another driver, or the freight now having a
    // different linked driver, starts a new time.
    if (!_pendingLink || _pendingLink->driverId != picked.id || _pendingLink->replacing != replacing)
        _pendingLink = PendingLink{picked.id, replacing, QDateTime::currentDateTime()};
    const QDateTime linkedAt = _pendingLink->linkedAt;
    // The busy callback sets _busy for the length of the action, which blocks both buttons and
    // Esc. Failures other than a refusal are left to guardedAction, with the given prefix.
    auto action = app::guardedAction(
        this,
        {.name = "linking the driver",
         .busy = [this](bool on) { _busy = on; },
         .failurePrefix = QStringLiteral("Não foi possível vincular o motorista. ")},
        [this, freights = _freights, freight, replacing, linkedAt](app::ActionRun &run) -> QCoro::Task<void> {
            FreightModel linked = freight;
            freights->addInProgressFreightToLInkedDriver(linked);
            // The chosen driver is read again from the controller inside the action, instead of
            // reusing the picked copy.
            const DriverModel chosen = freights->selectedDriverToLink();
            const QString success = QStringLiteral("O motorista ") + chosen.nome + QStringLiteral(" foi vinculado ao frete.");
            std::optional<QString> refusal;
            try {
                // Only FreightRefused is handled here; any other exception leaves this lambda.
                co_await freights->addDriverToFreight(chosen, replacing, linkedAt);
            } catch (const FreightRefused &refused) {
                refusal = refused.message();
            }
            if (refusal) {
                // Someone else changed the freight meanwhile: say so and show
                // it as it is now, with its own driver as the choice, so that
                // nobody's driver is replaced unless the user picks another
                // one again.
                run.warning(*refusal);
                // Every step after an await that touches the dialog first checks that it still
                // exists.
                if (!run.ownerAlive()) co_return;
                // Dropping the pending link makes the next attempt take a new time.
                _pendingLink.reset();
                std::optional<FreightModel> reread;
                try {
                    // If the new read fails, reread stays empty and showStoredFreight keeps the
                    // freight the dialog already had.
                    reread = co_await freights->getFreight(freight.id);
                } catch (const std::exception &e) {
                    app::logFailure("reading the freight again", e);
                }
                if (run.ownerAlive()) showStoredFreight(reread);
                co_return;
            }
            // When another driver was replaced, the controller's freight list goes back to page 0.
            if (!replacing.isEmpty()) freights->changeFreightCurrentPage(0);
            run.success(success);
            if (run.ownerAlive()) LayerHandle::containing(this).close();
        });
    co_await std::move(action);
}

// Adopts the new freight only when it has an id. It keeps the same number of row indexes but with
// none ticked, and makes the freight's own linked driver the chosen one. The rebuilt summary then
// shows that driver while the dialog stays on step 2.
void LinkDriverToFreightDialog::showStoredFreight(const std::optional<FreightModel> &reread) {
    if (reread && !reread->id.isEmpty()) _freight = *reread;
    const int rows = int(_freights->driverIndexList().size());
    _freights->clearSelectedDriversIndexList();
    _freights->fillSelectedDriversIndexList(rows);
    _freights->fillSelectedDriver(_freight.idMotoristaResponsavel, _freight.nomeMotoristaResponsavel);
    fillSummary();
}

void LinkDriverToFreightDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The 20-pixel rounded surface is the dialog's only background; the pages and the list are
    // transparent over it.
    path.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(path, palette::color(palette::lightSurface));
}
