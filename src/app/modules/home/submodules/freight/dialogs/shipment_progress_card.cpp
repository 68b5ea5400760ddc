/*
 * Draws one card of a freight's progress timeline and runs the actions its entries offer. The card
 * asks progress_cards for its title and body, passing the freight, its status and the card's own
 * flags. It then builds the coloured title, the body text, an optional rating form and a row of
 * entry buttons, and each press goes through trigger to a handler that mostly runs under
 * guardedAction and emits entryFinished. While the home controller reports canRebuild, the card
 * swaps its content for a spinner, keeps keyboard focus across the swap and rebuilds when the flag
 * clears. The delivered card also looks up open complaints, which change the entries it offers.
 */
#include "app/modules/home/submodules/freight/dialogs/shipment_progress_card.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/dialogs/rating_dialog.h"
#include "app/modules/home/submodules/freight/dialogs/receipt_picture_dialog.h"
#include "app/modules/home/submodules/freight/pages/workspace_refresh.h"
#include "app/modules/home/submodules/freight/repository/freight_error_text.h"
#include "app/utils/guarded_action.h"
#include "core/services/push_notifications.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "design_system/widgets/shared/painted_button.h"
#include "platform/errors.h"
#include "platform/firestore/references.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <utility>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

using progress_cards::Entry;

namespace {

// Side of the title icon; half of it is also the x at which the connector line runs.
constexpr int kTitleHeight = 25;
constexpr int kBodyIndent = 40; // the icon and the gap beside it
// Side of the round icon entries, whose radius is half of it.
constexpr int kEntrySide = 40;
// The narrowest column the body text keeps beside the entries.
constexpr int kBesideTextWidth = 140;

// The deletion confirmed: loading dialog, the deletion, then the loading
// dialog closes. Deleted, the freight-details dialog closes too; a failed
// deletion is told and the details stay, with nothing lost.
QCoro::Task<void> runDeletion(QPointer<QWidget> context, std::shared_ptr<FreightController> freights,
                              std::shared_ptr<HomeController> home, core::FreightModel freight, design::LayerHandle details) {
    // The card may be gone by the time the deletion is confirmed; then nothing is deleted.
    if (!context) co_return;
    auto action = app::guardedAction(
        context, {.name = "deleting the freight", .loadingDialog = QString(),
                  .failurePrefix = QStringLiteral("Não foi possível excluir o frete. ")},
        [freights, home, freight, details](app::ActionRun &run) -> QCoro::Task<void> {
            co_await run(freights->deleteFreight(freight));
            run.closeLoading();
            // details was taken before the confirmation dialog opened, so this closes the
            // freight-details layer, not the confirmation.
            details.close();
            // The search no longer offers the deleted freight's protocol.
            refreshCompanyInBackground(home);
        });
    // Awaiting the moved task keeps this coroutine alive until the whole deletion action has
    // ended.
    co_await std::move(action);
}

} // namespace

ShipmentProgressCardDesktop::ShipmentProgressCardDesktop(Inputs inputs, const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _in(std::move(inputs)), _c(workspace) {
    // The card's height comes from its inputs, and the body area below takes 70 % of it.
    setFixedHeight(int(_in.height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The stack holds the content first and the spinner second; showsSpinner tells the two apart
    // by the current widget.
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _content = new QWidget(this);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(15);
    _icon = new design::TextLabel(_content);
    _icon->setFixedSize(kTitleHeight, kTitleHeight);
    // The title label starts without a colour; render replaces it with one made in the state
    // colour.
    _titleLabel = new design::ElidedLabel(QString(), design::fonts::font(16, 500), QColor(), _content);
    titleRow->addWidget(_icon);
    titleRow->addWidget(_titleLabel, 1);
    column->addLayout(titleRow);

    _bodyArea = new QWidget(_content);
    // For a 100-pixel card the body area is 70 pixels high, which is the height arrangeBody
    // measures the wrapped text against.
    _bodyArea->setFixedHeight(int(0.7 * _in.height));
    // Text at the top left, the entries at the bottom right beside it.
    _bodyLayout = new QHBoxLayout(_bodyArea);
    _bodyLayout->setContentsMargins(kBodyIndent, 0, 0, 0);
    _bodyLayout->setSpacing(8);
    _bodyText = new design::TextLabel(_bodyArea);
    _bodyText->setWordWrap(true);
    _bodyText->setFont(design::fonts::font(14, 500));
    _bodyText->setStyleSheet(QStringLiteral("color: rgba(19, 19, 19, 50%);"));
    _bodyText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _bodyLayout->addWidget(_bodyText, 1, Qt::AlignTop);
    column->addWidget(_bodyArea);
    column->addStretch(1);

    auto *spinnerPage = new QWidget(this);
    auto *spinnerLayout = new QHBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new design::LoadingWidget(25, design::palette::color(design::palette::primaryBlue), spinnerPage),
                             0, Qt::AlignCenter);
    _spinner = spinnerPage;
    _stack->addWidget(_content);
    _stack->addWidget(_spinner);

    // The stored rating flag; until it is read the form shows.
    _ratingVisibilityKey = FreightController::ratingVisibilityKey(_in.freight.id);
    // Only the finished card reads the stored flag, and only when a freight controller is present;
    // other cards keep the default.
    if (_in.type == StatusType::finished && _c.freights) _ratingVisible = _c.freights->loadRatingVisibility(_in.freight.id);

    // The signal is connected before the first rebuild, and that rebuild also starts the complaint
    // lookup on the delivered card.
    watchRebuild();
    rebuild(true);
}

ShipmentProgressCardDesktop::~ShipmentProgressCardDesktop() = default;

void ShipmentProgressCardDesktop::watchRebuild() {
    // Without a home controller the card never spins.
    if (!_c.home) return;
    connect(_c.home.get(), &HomeController::canRebuildChanged, this, [this] {
        const bool spinning = _c.home->canRebuild();
        // A signal that matches the page already shown is ignored, so a repeated signal does not
        // rebuild twice.
        if (spinning == showsSpinner()) return;
        if (spinning) hideContentForRebuild();
        else rebuild(true);
    });
}

bool ShipmentProgressCardDesktop::showsSpinner() const { return _stack->currentWidget() == _spinner; }

// An injected clock replaces the system time when given; that time decides the complaint window in
// cardBody.
QDateTime ShipmentProgressCardDesktop::now() const { return _in.now ? _in.now() : QDateTime::currentDateTime(); }

void ShipmentProgressCardDesktop::setStatus(const core::FreightStatusModel &status) {
    _in.status = status;
    // While spinning, the new status is only stored, and the rebuild that ends the spin renders
    // it.
    if (!showsSpinner()) rebuild(true);
}

void ShipmentProgressCardDesktop::rebuild(bool lookUpComplaints) {
    // A rebuild asked for while home is rebuilding shows the spinner instead, and watchRebuild
    // calls back here once canRebuild turns false.
    if (_c.home && _c.home->canRebuild()) {
        hideContentForRebuild();
        return;
    }
    _stack->setCurrentWidget(_content);
    // Only the delivered card uses the open complaints.
    if (lookUpComplaints && _in.type == StatusType::delivered) lookUpOpenComplaints();
    render();
}

void ShipmentProgressCardDesktop::render() {
    _title = progress_cards::cardTitle(_in.type, _in.status, _in.freight);
    // The flag is never cleared in this card, so once the delivery has started the delivered card
    // keeps its delivery actions even if a later status drops the step.
    if (_in.type == StatusType::delivered && _in.status.entregaIniciada.situacao) _deliveryActionsVisible = true;
    // The flags come from the card's own state: the delivery actions, the rating visibility and
    // the count of complaints from the last lookup.
    _body = progress_cards::cardBody(_in.type, _in.status, _in.freight,
                                     {_deliveryActionsVisible, _ratingVisible, int(_openComplaints.size())}, now());

    const QColor colour = QColor::fromRgba(_title.color);
    _icon->setPixmap(design::glyphPixmap(_title.icon, colour, kTitleHeight));
    _titleLabel->setText(_title.text);
    // The label keeps the colour it was made with: a new state colour takes a new label.
    if (_titleLabel->textColor() != colour) {
        auto *replacement = new design::ElidedLabel(_title.text, design::fonts::font(16, 500), colour, _content);
        // The layout hands back the old label's item, which is ours to delete.
        delete _content->layout()->itemAt(0)->layout()->replaceWidget(_titleLabel, replacement);
        // deleteLater defers destruction to the event loop, so nothing still running on the old
        // label is cut short.
        _titleLabel->deleteLater();
        _titleLabel = replacement;
    }

    // Entries and the rating form are replaced later, never under a running press.
    holdFocus();
    if (_entryRow) {
        _bodyLayout->removeWidget(_entryRow);
        _entryRow->hide();
        // hide takes the row off screen at once, while the deletion waits for the event loop.
        _entryRow->deleteLater();
        _entryRow = nullptr;
    }
    if (_rating) {
        _bodyLayout->removeWidget(_rating);
        _rating->hide();
        _rating->deleteLater();
        _rating = nullptr;
    }
    // Kept until their successors are built: a dialog an entry opened gives
    // the focus back to the same entry once it closes.
    const auto oldEntries = std::exchange(_entryWidgets, {});

    _bodyText->setText(_body.text);
    // The rating form takes the body text's place.
    _bodyText->setVisible(!_body.entries.contains(Entry::ratingForm));

    if (_body.entries.contains(Entry::ratingForm)) {
        // The form reports through the card's onRate, which stores the rating for this freight's
        // driver.
        _rating = new RatingDialog([this](double rating, QString message) { return onRate(rating, message); }, _bodyArea);
        // Inserted at index 0 so it sits before the text label and the entry row.
        _bodyLayout->insertWidget(0, _rating, 1, Qt::AlignLeft | Qt::AlignTop);
    }

    QList<Entry> shown = _body.entries;
    // The rating form is no button, so it is dropped from the entries the row builds.
    shown.removeAll(Entry::ratingForm);
    if (!shown.isEmpty()) {
        _entryRow = new QWidget(_bodyArea);
        auto *row = new QHBoxLayout(_entryRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The leading stretch pushes the entries to the row's right end.
        row->addStretch(1);
        for (Entry e : shown) {
            QWidget *w = makeEntry(e);
            _entryWidgets.insert(e, w);
            // Extra gaps set the fiscal pair apart: 20 pixels before CT-e and 10 between CT-e and
            // MDF-e.
            if (e == Entry::issueMdfe) row->addSpacing(10);
            if (e == Entry::issueCte) row->addSpacing(20);
            row->addWidget(w, 0, Qt::AlignVCenter);
        }
        _bodyLayout->addWidget(_entryRow, 0, Qt::AlignBottom);
    }
    // Only entries present both before and after are paired; an entry that disappeared has no
    // successor and is skipped.
    for (auto it = oldEntries.cbegin(); it != oldEntries.cend(); ++it)
        if (QWidget *successor = _entryWidgets.value(it.key())) design::OverlayHost::handOver(it.value(), successor);
    // Arranged once the new entry row exists, because the layout choice depends on that row's
    // width.
    arrangeBody();
    // Focus is restored after arranging, once the target control exists in its final layout.
    restoreFocus();
    update();
    // rebuilt fires after every render, including those a complaint lookup or a rating causes.
    Q_EMIT rebuilt();
}

namespace {
// The controls of an entry the keyboard stops on, in the order they were made.
QList<QWidget *> keyboardStops(QWidget *entry) {
    // The entry itself comes first when it takes tab focus, then its descendants in findChildren
    // order; holding and restoring focus rely on that order matching between an old entry and its
    // successor.
    QList<QWidget *> stops;
    if (entry->focusPolicy() & Qt::TabFocus) stops << entry;
    for (QWidget *w : entry->findChildren<QWidget *>())
        if (w->focusPolicy() & Qt::TabFocus) stops << w;
    return stops;
}
} // namespace

void ShipmentProgressCardDesktop::holdFocus() {
    QWidget *focused = QApplication::focusWidget();
    // Focus outside this card's content is left alone.
    if (!focused || !_content->isAncestorOf(focused)) return;
    for (auto it = _entryWidgets.cbegin(); it != _entryWidgets.cend(); ++it) {
        // The control's index among its entry's stops is what gets remembered, since the widget
        // itself is about to be replaced.
        const int control = int(keyboardStops(it.value()).indexOf(focused));
        if (control < 0) continue;
        const auto *button = qobject_cast<design::PaintedButton *>(focused);
        // A control the mouse focused shows no ring; its successor shows none either.
        const Qt::FocusReason reason = button && !button->showsFocusRing() ? Qt::MouseFocusReason : Qt::OtherFocusReason;
        // movedTo starts empty, and hideContentForRebuild fills it when it parks the focus on the
        // spinner.
        _heldFocus = HeldFocus{it.key(), control, reason, {}};
        return;
    }
}

void ShipmentProgressCardDesktop::hideContentForRebuild() {
    holdFocus();
    // A focus that is already parked on the spinner is not parked again, and with nothing held
    // nothing moves.
    const bool held = _heldFocus && !_heldFocus->movedTo;
    _stack->setCurrentWidget(_spinner);
    if (!held) return;
    // Kept in the card while it spins: left to Qt, the focus would move on
    // into the next card, which is about to spin too.
    _spinner->setFocus(Qt::OtherFocusReason);
    _heldFocus->movedTo = _spinner;
}

void ShipmentProgressCardDesktop::restoreFocus() {
    if (!_heldFocus) return;
    // The held focus is used up whatever happens next, so a later render does not restore it a
    // second time.
    const HeldFocus held = *std::exchange(_heldFocus, std::nullopt);
    // The user may have moved the focus on while the card spun.
    if (held.movedTo && QApplication::focusWidget() != held.movedTo) return;
    QWidget *entry = _entryWidgets.value(held.entry);
    // The entry may be missing from the new body, or the row may be absent; then no focus is
    // restored.
    if (!entry || !_entryRow) return;
    const QList<QWidget *> stops = keyboardStops(entry);
    // A successor with fewer stops than the old entry gets no focus.
    if (held.control >= stops.size()) return;
    // Shown now, so that the focus lands at once.
    _entryRow->show();
    stops[held.control]->setFocus(held.reason);
}

// The entries sit beside the body text where the text still fits the body
// area next to them; on a narrow card they go under the text, so no entry is
// pushed past the card's edge.
void ShipmentProgressCardDesktop::arrangeBody() {
    bool beside = true;
    // With no entries, or with the text hidden by the rating form, the body stays left to right.
    if (_entryRow && !_bodyText->isHidden()) {
        const int room = width() - kBodyIndent;
        const int textWidth = room - _entryRow->sizeHint().width() - _bodyLayout->spacing();
        // Example: a 500-pixel card leaves 460 after the indent, and a 200-pixel row plus 8 of
        // spacing leave 252 for the text, enough if the wrapped text also fits the body height.
        beside = textWidth >= kBesideTextWidth && _bodyText->heightForWidth(textWidth) <= _bodyArea->height();
    }
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is set only when it changes, so no relayout happens for an unchanged choice.
    if (_bodyLayout->direction() != direction) _bodyLayout->setDirection(direction);
}

void ShipmentProgressCardDesktop::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrangeBody();
}

QWidget *ShipmentProgressCardDesktop::iconEntry(Entry entry, const QString &tooltip, QRgb color, design::Glyph icon) {
    // Made without a parent; adding it to the row layout gives it one.
    auto *holder = new QWidget;
    auto *l = new QHBoxLayout(holder);
    l->setContentsMargins(10, 0, 10, 0);
    auto *button = new design::SimpleIconButton({.height = kEntrySide,
                                                 .width = kEntrySide,
                                                 .fillColor = QColor::fromRgba(color),
                                                 .iconColor = Qt::white,
                                                 .iconSize = 22,
                                                 .radius = kEntrySide / 2.0,
                                                 .icon = icon,
                                                 .tooltip = tooltip,
                                                 .onTap = [this, entry] { trigger(entry); }},
                                                holder);
    // The tooltip doubles as the button's object name, giving each entry's button a name it can be
    // found by.
    button->setObjectName(tooltip);
    l->addWidget(button);
    holder->setToolTip(tooltip);
    return holder;
}

// A smaller 34-pixel orange button with its caption underneath; the tooltip differs from the
// caption.
QWidget *ShipmentProgressCardDesktop::fiscalEntry(Entry entry, const QString &text, const QString &tooltip) {
    auto *holder = new QWidget;
    auto *l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    auto *button = new design::SimpleIconButton({.height = 34,
                                                 .width = 34,
                                                 .fillColor = QColor::fromRgba(progress_cards::waitingOrange),
                                                 .iconColor = Qt::white,
                                                 .iconSize = 20,
                                                 .radius = 17,
                                                 .icon = progress_cards::icons::documentScanner,
                                                 .tooltip = tooltip,
                                                 .onTap = [this, entry] { trigger(entry); }},
                                                holder);
    auto *label = new design::TextLabel(text, holder);
    label->setFont(design::fonts::font(14));
    label->setStyleSheet(QStringLiteral("color: black;"));
    l->addWidget(button, 0, Qt::AlignHCenter);
    l->addWidget(label, 0, Qt::AlignHCenter);
    holder->setToolTip(tooltip);
    return holder;
}

QWidget *ShipmentProgressCardDesktop::makeEntry(Entry entry) {
    using namespace progress_cards;
    const QRgb blue = design::palette::primaryBlue;
    switch (entry) {
    case Entry::deleteFreight: return iconEntry(entry, QStringLiteral("Excluir frete"), problemRed, icons::deleteIcon);
    case Entry::driverDetails: return iconEntry(entry, QStringLiteral("Ver dados do motorista"), waitingOrange, icons::person);
    case Entry::notifyDriver:
        return iconEntry(entry, QStringLiteral("Enviar notificação ao motorista"), waitingOrange, icons::phoneInfo);
    case Entry::confirmPickup:
        // Pickup confirmation is the one entry shown as a wide labelled button instead of a round
        // icon.
        return new design::StandardButton({.label = QStringLiteral("Confirmar coleta"),
                                           .height = 40,
                                           .width = 150,
                                           .fillColor = QColor::fromRgba(blue),
                                           .textColor = Qt::white,
                                           .fontSize = 16,
                                           .radius = 10,
                                           .onPressed = [this] { trigger(Entry::confirmPickup); }});
    case Entry::issueCte: return fiscalEntry(entry, QStringLiteral("Emitir CT-e"), QStringLiteral("Validar CT-e"));
    case Entry::issueMdfe: return fiscalEntry(entry, QStringLiteral("Emitir MDF-e"), QStringLiteral("Validar MDF-e"));
    case Entry::payWithPix: return iconEntry(entry, QStringLiteral("Pagar com Pix"), waitingOrange, icons::pix);
    case Entry::startDelivery: return iconEntry(entry, QStringLiteral("Iniciar entrega"), blue, icons::gpsFixed);
    case Entry::viewReceipt:
        return iconEntry(entry, QStringLiteral("Visualizar Canhoto"), waitingOrange, icons::documentScanner);
    case Entry::createComplaint: return iconEntry(entry, QStringLiteral("Criar reclamação"), problemRed, icons::errorOutline);
    case Entry::viewComplaints:
        return iconEntry(entry,
                         _openComplaints.size() == 1 ? QStringLiteral("Ver reclamação") : QStringLiteral("Ver reclamações"),
                         waitingOrange, icons::errorOutline);
    case Entry::confirmDelivery: return iconEntry(entry, QStringLiteral("Confirmar entrega"), blue, icons::check);
    // ratingForm is removed before entries are built, and for it this falls through to an empty
    // widget.
    case Entry::ratingForm: break;
    }
    return new QWidget;
}

void ShipmentProgressCardDesktop::paintEvent(QPaintEvent *) {
    // No connector is drawn when the inputs turn it off or while the card spins.
    if (!_in.showConnector || showsSpinner()) return;
    // The line that joins the cards into one timeline, under the icons.
    QPainter p(this);
    QColor line = design::palette::color(design::palette::textDark);
    line.setAlphaF(0.3);
    p.setPen(QPen(line, 1.5));
    // x 12.5 centres the line under the 25-pixel title icon.
    const qreal x = kTitleHeight / 2.0;
    // The body area's geometry is in _content's coordinates, and shifting it by _content's
    // position puts it in the card's.
    const QRect body = _bodyArea->geometry().translated(_content->pos());
    p.drawLine(QPointF(x, body.top()), QPointF(x, body.bottom()));
}

void ShipmentProgressCardDesktop::trigger(Entry entry) {
    switch (entry) {
    case Entry::deleteFreight: deleteFreight(); break;
    case Entry::driverDetails: showDriverDetails(); break;
    case Entry::notifyDriver: notifyDriver(); break;
    case Entry::confirmPickup: confirmPickup(); break;
    case Entry::issueCte: issueCte(); break;
    case Entry::issueMdfe: issueMdfe(); break;
    case Entry::payWithPix: payWithPix(); break;
    case Entry::startDelivery: startDelivery(); break;
    case Entry::viewReceipt: viewReceipt(); break;
    case Entry::createComplaint: createComplaint(); break;
    case Entry::viewComplaints: viewComplaints(); break;
    case Entry::confirmDelivery: confirmDelivery(); break;
    case Entry::ratingForm:
        // The rating entry sends the form, just as the form's own button would.
        if (_rating) _rating->send();
        break;
    }
}

QCoro::Task<void> ShipmentProgressCardDesktop::lookUpOpenComplaints() {
    // The navigator and a guard pointer are taken before the await, because the card may be
    // destroyed while the lookup runs.
    const std::shared_ptr<Navigator> navigator = _c.navigator;
    QPointer<ShipmentProgressCardDesktop> self(this);
    // Each lookup takes a new generation, and a result that comes back after a newer lookup
    // started is dropped.
    const int generation = ++_lookupGeneration;
    QList<core::ComplaintModel> found;
    bool read = false;
    try {
        auto lookup = navigator->findOpenComplaints(_in.freight.id);
        found = co_await std::move(lookup);
        read = true;
    } catch (const std::exception &e) {
        // The card shows without them; the delivery confirmation looks again.
        app::logFailure("looking up the open complaints", e);
    }
    // A card destroyed during the lookup is left untouched.
    if (!self) co_return;
    // A failed lookup keeps the last list; one that read drops the complaints
    // resolved or deleted since (elsewhere too). Only the latest lookup counts.
    if (read && generation == _lookupGeneration && found != _openComplaints) {
        _openComplaints = found;
        // While spinning, the list is only stored, and the rebuild that ends the spin renders with
        // it.
        if (!showsSpinner()) render();
    }
    // rebuilt fires even when nothing changed, so listeners see every lookup end.
    Q_EMIT rebuilt();
}

// Only asks for confirmation; choosing Excluir runs runDeletion with copies of everything it
// needs, so the deletion does not rely on the card still existing.
QCoro::Task<void> ShipmentProgressCardDesktop::deleteFreight() {
    QPointer<QWidget> self(this);
    // Taken here, before the confirmation layer opens on top.
    const design::LayerHandle details = design::LayerHandle::containing(this);
    auto freights = _c.freights;
    auto home = _c.home;
    const core::FreightModel freight = _in.freight;
    design::TakeADecisionDialog::show(
        this, {.title = QStringLiteral("Atenção"),
               .message = QStringLiteral("Você está prestes a excluir o frete ") + freight.protocolo +
                          QStringLiteral(".\nVocê deseja continuar?"),
               .keepLabel = QStringLiteral("Cancelar"),
               .keepColor = design::palette::color(design::palette::primaryBlue),
               .onKeep = []() -> QCoro::Task<void> { co_return; },
               .actionLabel = QStringLiteral("Excluir"),
               .actionColor = design::palette::color(design::palette::errorRed),
               .onAction = [self, freights, home, freight, details]() {
                   return runDeletion(self, freights, home, freight, details);
               }});
    // entryFinished is emitted as soon as the question is shown, not when the deletion ends.
    Q_EMIT entryFinished(Entry::deleteFreight);
    co_return;
}

app::ActionOptions ShipmentProgressCardDesktop::entryAction(const char *name, Entry entry) {
    // Shared options for entry actions: the action's name and an ended hook that emits
    // entryFinished for that entry.
    return {.name = name, .ended = [this, entry] { Q_EMIT entryFinished(entry); }};
}

QCoro::Task<void> ShipmentProgressCardDesktop::showDriverDetails() {
    app::ActionOptions options = entryAction("showing the driver's details", Entry::driverDetails);
    options.loadingDialog = QString();
    return app::guardedAction(this, std::move(options), [this, home = _c.home](app::ActionRun &run) -> QCoro::Task<void> {
        // The driver is read afresh each time, by the freight's responsible driver id.
        core::DriverModel driver = co_await run(home->getDriverData(_in.freight.idMotoristaResponsavel));
        run.closeLoading();
        // This freight, not the driver's first copy, is the one shown and unlinked.
        driver.currentFreight = _in.freight;
        // The details open with this freight attached and an empty final argument.
        _c.go().openDriverDetails(this, driver, {});
    });
}

QCoro::Task<void> ShipmentProgressCardDesktop::notifyDriver() {
    const QString body = QStringLiteral("Informe se você está disponível para o frete ") + _in.freight.protocolo;
    return app::guardedAction(this, entryAction("notifying the driver", Entry::notifyDriver),
                              [this, body, home = _c.home](app::ActionRun &run) -> QCoro::Task<void> {
                                  const core::DriverModel driver =
                                      co_await run(home->getDriverData(_in.freight.idMotoristaResponsavel));
                                  // The driver's messaging token comes from the freshly read
                                  // driver record.
                                  co_await run(core::PushNotifications().sendDriverLinkedNotification(
                                      body, driver.firebaseMessagingToken));
                                  run.success(QStringLiteral("A notificação foi enviada!."));
                              });
}

QCoro::Task<void> ShipmentProgressCardDesktop::confirmPickup() {
    app::ActionOptions options = entryAction("confirming the pickup", Entry::confirmPickup);
    options.loadingDialog = QString();
    // The status is captured at the press, so a status update arriving during the run does not
    // change what is sent.
    return app::guardedAction(this, std::move(options),
                              [this, freights = _c.freights, status = _in.status](app::ActionRun &run) mutable
                              -> QCoro::Task<void> {
                                  // The card's driver: the step is refused once the freight is no longer his.
                                  co_await run(freights->confirmCargoCollected(_in.freight.idMotoristaResponsavel,
                                                                               _in.freight.id, status));
                                  run.success(QStringLiteral("A coleta da carga foi confirmada."));
                              });
}

void ShipmentProgressCardDesktop::issueCte() {
    QPointer<ShipmentProgressCardDesktop> self(this);
    // The issued key is stored on the card and the card re-renders; a later MDF-e from this card
    // receives it, and if the card is gone the key is only logged.
    auto onCteKey = [self](QString key) {
        qDebug().noquote() << QStringLiteral("cteFiscalNumber - ") + key;
        if (!self) return;
        self->_cteKey = key;
        self->render();
    };
    // Closing the dialog emits entryFinished only if the card still exists.
    _c.go().openCte(this, _in.freight, _c.home->currentCompany(), _in.freight.idMotoristaResponsavel, onCteKey,
         [self] { if (self) Q_EMIT self->entryFinished(Entry::issueCte); });
}

void ShipmentProgressCardDesktop::issueMdfe() {
    QPointer<ShipmentProgressCardDesktop> self(this);
    // _cteKey holds the key last reported by a CT-e dialog opened from this card, and stays empty
    // when none was.
    _c.go().openMdfe(this, _cteKey, _in.freight, _c.home->currentCompany(),
         [self] { if (self) Q_EMIT self->entryFinished(Entry::issueMdfe); });
}

void ShipmentProgressCardDesktop::payWithPix() {
    // The whole Pix flow runs in the navigator with this card as its context.
    _c.go().openPixPayment(this, _in.freight);
}

QCoro::Task<void> ShipmentProgressCardDesktop::startDelivery() {
    return app::guardedAction(this, entryAction("starting the delivery", Entry::startDelivery),
                              [this, freights = _c.freights](app::ActionRun &run) -> QCoro::Task<void> {
                                  const QString freightId = _in.freight.id;
                                  // The freight is read again so that the payment check uses the
                                  // stored payment state, not the card's copy.
                                  const core::FreightModel reread = co_await run(freights->getFreight(freightId));
                                  core::FreightStatusModel status = _in.status;
                                  // When the card's status has no payment step done, the action
                                  // ends quietly with no message.
                                  if (!status.pagamentoRealizado.situacao) co_return;
                                  // The reread freight must also say paid; otherwise the user is
                                  // told to wait.
                                  if (reread.pagamento.status != QLatin1String("paid")) {
                                      design::CustomToast(run.window())
                                          .errorToast(QStringLiteral("Pagamento não consta como Pago.\nAguarde."));
                                      co_return;
                                  }
                                  co_await run(freights->startDeliveryRoute(_in.freight.idMotoristaResponsavel,
                                                                            freightId, status));
                                  run.success(QStringLiteral("O processo de entrega foi iniciado com sucesso!"));
                              });
}

QCoro::Task<void> ShipmentProgressCardDesktop::viewReceipt() {
    return app::guardedAction(
        this, {.name = "showing the receipt photo", .loadingDialog = QStringLiteral("Carregando imagem...")},
        [this, freights = _c.freights](app::ActionRun &run) -> QCoro::Task<void> {
            const core::FreightModel reread = co_await run(freights->getFreight(_in.freight.id));
            run.closeLoading();
            // If the card was hidden while the freight loaded, a warning is shown instead of the
            // dialog.
            if (!isVisible()) {
                run.warning(QStringLiteral("Feche a página e abra novamente. Ocorreu um erro desconhecido."));
                co_return;
            }
            // An empty or undecodable photo still opens the dialog, which then shows its
            // placeholder.
            ReceiptPictureDialog::open(this, reread.fotoCanhoto);
            Q_EMIT entryFinished(Entry::viewReceipt);
        });
}

void ShipmentProgressCardDesktop::createComplaint() {
    auto home = _c.home;
    // Once a complaint is saved, home is asked to rebuild.
    _c.go().openNewComplaint(this, _in.freight, [home] { home->doRebuild(); });
}

QCoro::Task<void> ShipmentProgressCardDesktop::viewComplaints() {
    return app::guardedAction(
        this, {.name = "showing the freight's complaints", .loadingDialog = QStringLiteral("Carregando dados...")},
        [this, home = _c.home, navigator = _c.navigator](app::ActionRun &run) -> QCoro::Task<void> {
            const core::DriverModel driver = co_await run(home->getDriverData(_in.freight.idMotoristaResponsavel));
            run.closeLoading();
            if (!isVisible()) co_return;
            QPointer<QWidget> context(this);
            // Shows the complaints from the last lookup, with the chat button; the chat opens
            // through openChatWithDriver, and closing asks home to rebuild.
            navigator->openComplaintDetails(
                this, _openComplaints, driver, true,
                [context, navigator, driver] { openChatWithDriver(context, navigator, driver); },
                [home] { home->doRebuild(); });
            Q_EMIT entryFinished(Entry::viewComplaints);
        });
}

QCoro::Task<void> ShipmentProgressCardDesktop::confirmDelivery() {
    return app::guardedAction(
        this, entryAction("confirming the delivery", Entry::confirmDelivery),
        [this, freights = _c.freights, navigator = _c.navigator, status = _in.status](app::ActionRun &run) mutable
        -> QCoro::Task<void> {
            const QString freightId = _in.freight.id;
            // A complaint opened since the card was built blocks the delivery too.
            {
                // The complaints are looked up again at the press; any open one stops the
                // confirmation and becomes the card's list, so the card re-renders with it.
                const QList<core::ComplaintModel> open = co_await run(navigator->findOpenComplaints(freightId));
                if (!open.isEmpty()) {
                    run.warning(QStringLiteral("O frete possui reclamação aberta e só poderá ser confirmado após a "
                                               "reclamação ser resolvida."));
                    _openComplaints = open;
                    render();
                    co_return;
                }
            }
            // The status captured at the press is what is sent along with the confirmation.
            co_await run(freights->confirmCargoDelivered(_in.freight.idMotoristaResponsavel, freightId, status));
            run.success(QStringLiteral("Entrega confirmada com sucesso"));
        });
}

QCoro::Task<bool> ShipmentProgressCardDesktop::onRate(double rating, QString message) {
    auto freights = _c.freights;
    // Without a freight controller, false keeps the form up.
    if (!freights) co_return false;
    // The prompt is put away only once the rating is stored: a lost rating
    // is asked again, never taken for a sent one.
    bool stored = false;
    // The id is reused until a rating is stored, so a retry writes the same rating document rather
    // than a new one.
    if (_ratingId.isEmpty()) _ratingId = platform::firestore::newDocumentId();
    auto action = app::guardedAction(
        this, {.name = "rating the driver", .failurePrefix = QStringLiteral("Não foi possível enviar a classificação. ")},
        [this, freights, rating, message, &stored, ratingId = _ratingId, freightId = _in.freight.id,
         driverId = _in.freight.idMotoristaResponsavel](app::ActionRun &run) -> QCoro::Task<void> {
            // stored becomes true only once this write has completed.
            co_await freights->addRatingToDriver(driverId, ratingId, message, rating);
            stored = true;
            // The visibility is saved even if the card is gone, so the finished card will not
            // offer the form again.
            freights->saveRatingVisibility(freightId, false);
            // Card state is touched only while the card still exists.
            if (!run.ownerAlive()) co_return;
            _ratingId.clear();
            _ratingVisible = false;
            // Re-rendered with the rating flag off, so cardBody decides what takes the form's
            // place.
            render();
            Q_EMIT entryFinished(Entry::ratingForm);
        });
    co_await std::move(action);
    co_return stored;
}

QCoro::Task<void> openChatWithDriver(QPointer<QWidget> context, std::shared_ptr<Navigator> navigator,
                                     core::DriverModel driver) {
    // A destroyed context opens nothing.
    if (!context) co_return;
    auto action = app::guardedAction(
        context, {.name = "opening the chat with the driver", .loadingDialog = QStringLiteral("Carregando mensagens...")},
        [context, navigator, driver](app::ActionRun &run) -> QCoro::Task<void> {
            co_await run(navigator->openChat(context, driver));
        });
    co_await std::move(action);
}
