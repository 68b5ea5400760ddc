/*
 * Shows the current company's warehouses as cards in a stacked area that switches between empty,
 * loading, error and list views, with two tab labels marking whether a form opened from here is
 * showing. listen subscribes to the live warehouse stream for the company, and streamed turns each
 * event into a fresh full read through readList. showError and setView choose what the stack
 * shows. One _generation counter, bumped by every restart, stream event and error, lets a read
 * that finishes late see it has been overtaken and drop its result. A change of company restarts
 * the subscription.
 */
#include "app/modules/home/submodules/warehouses/pages/warehouses_page.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/pages/new_warehouse_dialog.h"
#include "app/modules/home/submodules/warehouses/pages/warehouse_qr_code_dialog.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/warehouse_card.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/link_text.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/shared/live_data_notice.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/http/redaction.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace design;
using core::WarehouseModel;

namespace {

const QString kListTab = QStringLiteral("Meus Galpões");
const QString kCreateTab = QStringLiteral("Cadastrar Galpão");
const QString kEmpty = QStringLiteral("Você não possui nenhum Galpão cadastrado!\nCadastre um clicando no botão abaixo.");
const QString kReadFailed = QStringLiteral("Erro ao buscar Galpões.\n");

using design::palette::cssColor;

QLabel *centredText(const QString &text, QWidget *parent) {
    auto *label = styledLabel(text, LabelStyle{18, 500, palette::textDark}, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Prefers a PlatformError's own message over what(); either text goes through redactText before it
// can be shown.
QString errorTextOf(const std::exception &e) {
    if (const auto *p = dynamic_cast<const platform::PlatformError *>(&e)) return platform::redactText(p->message());
    return platform::redactText(QString::fromUtf8(e.what()));
}

} // namespace

WarehousesPage::WarehousesPage(const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _deps(workspace) {
    setObjectName(QStringLiteral("warehousesPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(40);
    // "Meus Galpões" is where the page already is; "Cadastrar Galpão" is a
    // link, so the keyboard reaches it too.
    _listTab = new design::TextLabel(kListTab, this);
    _createTab = new design::LinkText(kCreateTab, [this] { openForm(WarehouseModel::newInstance()); }, this);
    for (QLabel *tab : {_listTab, _createTab}) {
        tab->setFont(fonts::font(20, 600));
        tabs->addWidget(tab);
    }
    tabs->addStretch(1);
    layout->addLayout(tabs);
    layout->addSpacing(24);
    // While the list may be late it is read again at an interval, under this line.
    _lateNotice = new LiveDataNotice(kReadFailed, this);
    layout->addWidget(_lateNotice);

    _stack = new QStackedWidget(this);
    layout->addWidget(_stack, 1);

    _emptyState = new QWidget(_stack);
    auto *empty = new QVBoxLayout(_emptyState);
    empty->addStretch(1);
    _emptyText = centredText(kEmpty, _emptyState);
    empty->addWidget(_emptyText);
    empty->addSpacing(24);
    _emptyButton = new StandardButton({.label = kCreateTab, .height = 45, .width = 220, .fontSize = 15,
                                       .onPressed = [this] { openForm(WarehouseModel::newInstance()); }},
                                      _emptyState);
    empty->addWidget(_emptyButton, 0, Qt::AlignHCenter);
    empty->addStretch(2);
    _stack->addWidget(_emptyState);

    _loading = new QWidget(_stack);
    auto *loading = new QVBoxLayout(_loading);
    loading->addWidget(new LoadingWidget(40, palette::color(palette::primaryBlue), _loading), 0, Qt::AlignCenter);
    _stack->addWidget(_loading);

    // Starts blank; showError fills it each time the error view is chosen.
    _error = centredText({}, _stack);
    _stack->addWidget(_error);

    // Each row is one card's panel height plus the spacing above and below it.
    _scroll = new RowWindow(WarehouseCard::kPanelHeight + 2 * WarehouseCard::kSpacing, 0, _stack);
    _scroll->setInsets(QMargins(0, 0, 8, 0));
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _stack->addWidget(_scroll);
    // The rows get the warehouse id as key, an equality test and a card factory; each card's edit
    // and QR-code actions capture their own copy of the warehouse the factory was given.
    _rows = std::make_unique<WindowedRows<WarehouseModel>>(
        _scroll, [](const WarehouseModel &w) { return w.id; },
        [](const WarehouseModel &a, const WarehouseModel &b) { return a == b; },
        [this](const WarehouseModel &w) -> QWidget * {
            return new WarehouseCard({.name = w.nome,
                                      .addressLine = w.endereco.cidade + QStringLiteral(" - ") + w.endereco.uf,
                                      .postCode = w.endereco.cep,
                                      .height = 80,
                                      .onEdit = [this, w] { openForm(w); },
                                      .onQrCode = [this, w] { WarehouseQrCodeDialog::open(this, w); }});
        });

    // The page starts on the first tab and the empty view; listen keeps it empty while no company
    // is known.
    selectTab(0);
    setView(View::Empty);
    if (_deps.home) connect(_deps.home.get(), &HomeController::companyChanged, this, &WarehousesPage::companyMaybeChanged);
    listen();
}

WarehousesPage::~WarehousesPage() = default;

void WarehousesPage::companyMaybeChanged() {
    const QString id = _deps.home ? _deps.home->currentCompany().id : QString();
    // A repeated signal for the same company leaves the running subscription and any read in
    // flight alone.
    if (id != _companyId) listen();
}

void WarehousesPage::listen() {
    // The old subscription stops before the new one starts, so events of the previous company
    // cannot arrive afterwards; bumping the generation voids a read still in flight.
    _subscription.cancel();
    ++_generation;
    _companyId = _deps.home ? _deps.home->currentCompany().id : QString();
    setView(View::Empty);
    // No company yet (the workspace is still loading it): nothing to follow.
    if (!_deps.warehouses || _companyId.isEmpty()) return;
    // The callbacks hold a QPointer, so an event that arrives after the page is destroyed does
    // nothing.
    QPointer<WarehousesPage> self(this);
    _subscription = _deps.warehouses->streamWarehouseList(_companyId).listen(
        [self](const QList<WarehouseModel> &warehouses) {
            if (self) self->streamed(warehouses);
        },
        [self](const platform::PlatformError &e) {
            if (self) self->showError(errorTextOf(e));
        });
}

void WarehousesPage::streamed(const QList<WarehouseModel> &warehouses) {
    // The streamed list only tells empty from non-empty; a non-empty one is read again in full.
    // Each event takes a new generation: if events A and B arrive in that order, A's read runs
    // under n and B's under n+1, and A's result is dropped even if it lands last.
    const int generation = ++_generation;
    if (warehouses.isEmpty()) {
        setView(View::Empty);
        return;
    }
    readList(generation);
}

QCoro::Task<void> WarehousesPage::readList(int generation) {
    QPointer<WarehousesPage> self(this);
    setView(View::Loading);
    // Controller and company id are copied before the await, since the page may be destroyed or
    // switched to another company while the read runs.
    const std::shared_ptr<WarehouseController> controller = _deps.warehouses;
    const QString companyId = _companyId;
    std::optional<QList<WarehouseModel>> read;
    QString failure;
    // Any std::exception becomes error text and leaves read unset, which is how the code below
    // tells a failed read from an empty list.
    try {
        read = co_await controller->getWarehouseList(companyId);
    } catch (const std::exception &e) {
        failure = errorTextOf(e);
    }
    // A newer list from the stream (or another company) has taken over.
    if (!self || generation != self->_generation) co_return;
    // Only the newest read gets here: a failure shows its text, an empty list the empty state,
    // otherwise the cards.
    if (!read) showError(failure);
    else if (read->isEmpty()) setView(View::Empty);
    else showList(*read);
}

void WarehousesPage::showList(const QList<WarehouseModel> &warehouses) {
    _rows->show(warehouses);
    setView(View::List);
}

void WarehousesPage::showError(const QString &text) {
    ++_generation;  // a read still running must not cover the error
    // The label shows the fixed heading followed by the redacted error text.
    _error->setText(kReadFailed + text);
    setView(View::Error);
}

void WarehousesPage::setView(View view) {
    _view = view;
    switch (view) {
    case View::Empty: _stack->setCurrentWidget(_emptyState); break;
    case View::Loading: _stack->setCurrentWidget(_loading); break;
    case View::Error: _stack->setCurrentWidget(_error); break;
    case View::List: _stack->setCurrentWidget(_scroll); break;
    }
}

void WarehousesPage::selectTab(int tab) {
    _selectedTab = tab;
    // The selected tab's text takes the warningOrange colour and the other the idle grey; nothing
    // else of the labels changes.
    const QString selected = QStringLiteral("color: %1;").arg(cssColor(palette::warningOrange));
    const QString idle = QStringLiteral("color: %1;").arg(cssColor(palette::idleIconGrey));
    _listTab->setStyleSheet(tab == 0 ? selected : idle);
    _createTab->setStyleSheet(tab == 1 ? selected : idle);
}

void WarehousesPage::openForm(const WarehouseModel &warehouse) {
    if (_selectedTab == 1) return;  // one form at a time from this page
    // Tab 1 marks the form as open until the dialog reports it closed; a second request meanwhile,
    // from the link, the empty-state button or a card, is ignored.
    selectTab(1);
    QPointer<WarehousesPage> self(this);
    NewWarehouseDialog::Dependencies deps;
    deps.controller = _deps.warehouses;
    std::shared_ptr<HomeController> home = _deps.home;
    // The company id is asked for when the dialog needs it rather than fixed now, and is ""
    // without a home controller; the lambda holds its own reference to that controller.
    deps.companyId = [home] { return home ? home->currentCompany().id : QString(); };
    NewWarehouseDialog::open(this, warehouse, [self] {
        // The dialog may outlive the page; the QPointer makes a late close do nothing then.
        if (self) self->selectTab(0);
    }, std::move(deps));
}

// The label keeps its last text after another view is shown, so it only counts while the error
// view is current.
QString WarehousesPage::errorText() const { return _view == View::Error ? _error->text() : QString(); }

QString WarehousesPage::emptyStateText() const { return _emptyText->text(); }

QList<WarehouseCard *> WarehousesPage::cards() const {
    QList<WarehouseCard *> out;
    // Only the rows the window currently holds are returned, skipping any widget that is not a
    // WarehouseCard.
    for (QWidget *w : _scroll->rows())
        if (auto *card = qobject_cast<WarehouseCard *>(w)) out.append(card);
    return out;
}
