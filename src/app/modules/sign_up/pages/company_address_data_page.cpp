/*
 * Builds the address step: a postal-code field with a search action, then street, number,
 * complement, district, city and state, in a scrolling column. Each field is tied to its focus
 * handle and the scroll area through followFocus. Submitting a field moves focus down the list,
 * ending at state. searchPostCode checks the code isn't empty and runs the lookup inside
 * guardedAction. On a hit it fills street, district, city and state and moves focus to street; on
 * a miss it returns focus to the code with a toast; when the lookup fails it shows a retry
 * message.
 */
#include "app/modules/sign_up/pages/company_address_data_page.h"

#include "app/utils/guarded_action.h"

#include "app/modules/sign_up/pages/step_page_parts.h"
#include "core/services/cep_search_api.h"
#include "design_system/widgets/desktop/text_fields/number_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/post_code_text_field_desktop.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "platform/errors.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace design;

namespace {
// One fixed width for every field on this page; unlike the other steps, it is not taken from
// Inputs.
constexpr qreal kWidth = 350;

// Builds a plain text field whose submit moves focus to next. next may be null, as it is for
// state, the last field.
TextTextFieldWeb *textField(const QString &hint, const Glyph &icon, TextController *controller, FocusHandle *focus,
                            FocusHandle *next, QWidget *parent) {
    return new TextTextFieldWeb({.width = kWidth, .height = 50, .hint = hint, .icon = icon, .controller = controller,
                                 .focusNode = focus,
                                 .onSubmitted =
                                     [next](const QString &) {
                                         if (next) next->requestFocus();
                                     }},
                                parent);
}
} // namespace

CompanyAddressDataPage::CompanyAddressDataPage(Inputs inputs, QWidget *parent) : QWidget(parent), _in(inputs) {
    // _scroll is passed by address, and the followFocus loop below passes _scroll on, so the
    // column has to be built first.
    QVBoxLayout *column = sign_up_parts::scrollingColumn(this, 10, true, &_scroll);
    const Inputs &in = _in;
    // Enter starts the lookup and drops the returned task, while the search button's handler
    // returns the task instead.
    _postCode = new PostCodeTextFieldDesktop({.width = kWidth, .controller = in.postCode, .focusNode = in.postCodeFocus,
                                              .onSubmitted = [this](const QString &) { searchPostCode(); },
                                              .onSearch = [this]() -> QCoro::Task<void> { return searchPostCode(); },
                                              .showSearch = true},
                                             this);
    _street = textField(QStringLiteral("Logradouro"), sign_up_parts::place, in.street, in.streetFocus, in.numberFocus, this);
    // The number field is limited to 9 characters, and its submit focuses complement without a
    // null check.
    _number = new NumberTextFieldWeb({.width = kWidth, .height = 50, .hint = QStringLiteral("Nº"),
                                      .icon = sign_up_parts::number, .controller = in.number, .focusNode = in.numberFocus,
                                      .onSubmitted = [f = in.complementFocus](const QString &) { f->requestFocus(); },
                                      .maxLength = 9},
                                     this);
    _complement = textField(QStringLiteral("Complemento"), sign_up_parts::home, in.complement, in.complementFocus,
                            in.districtFocus, this);
    _district = textField(QStringLiteral("Bairro"), sign_up_parts::map, in.district, in.districtFocus, in.cityFocus, this);
    _city = textField(QStringLiteral("Cidade"), sign_up_parts::city, in.city, in.cityFocus, in.stateFocus, this);
    _state = textField(QStringLiteral("Estado"), sign_up_parts::city, in.state, in.stateFocus, nullptr, this);

    // The order of these pairs is the order the fields appear in the column.
    const std::pair<QWidget *, FocusHandle *> rows[] = {
        {_postCode, in.postCodeFocus}, {_street, in.streetFocus},     {_number, in.numberFocus}, {_complement, in.complementFocus},
        {_district, in.districtFocus}, {_city, in.cityFocus},         {_state, in.stateFocus},
    };
    for (const auto &[field, focus] : rows) {
        column->addWidget(field, 0, Qt::AlignHCenter);
        sign_up_parts::followFocus(focus, field, _scroll);
    }
    column->addStretch(1);
}

// The service's answer for a code it does not know is an empty address, not
// a failure; a reply that cannot be read fails.
static QCoro::Task<core::AddressModel> viaCepAddress(QString typed) {
    const core::ApiCep api;
    try {
        co_return co_await api.getViaCep(typed);
    } catch (const core::UnknownPostCode &) {
    }
    core::AddressModel none = core::AddressModel::create();
    none.cep.clear();
    co_return none;
}

QCoro::Task<void> CompanyAddressDataPage::searchPostCode() {
    // An empty code is refused before any request is made.
    if (_in.postCode->text().isEmpty()) {
        CustomToast(this).errorToast(QStringLiteral("Digite um CEP válido."));
        co_return;
    }
    // No answer (or one we cannot read): the code may well exist, so ask to retry.
    auto action = app::guardedAction(
        this,
        {.name = "looking up the company's postal code",
         .describe = [](const std::exception &) {
             return QStringLiteral("Não foi possível consultar o CEP. Tente novamente.");
         }},
        [this, typed = _in.postCode->text()](app::ActionRun &run) -> QCoro::Task<void> {
            const core::AddressModel address = co_await run(viaCepAddress(typed));
            // A non-empty cep is the only sign of a hit; the empty address built by viaCepAddress
            // takes the other branch.
            if (!address.cep.isEmpty()) {
                _in.street->setText(address.logradouro);
                _in.district->setText(address.bairro);
                _in.city->setText(address.cidade);
                _in.state->setText(address.uf);
                _in.streetFocus->requestFocus();
            } else {
                _in.postCodeFocus->requestFocus();
                CustomToast(this).errorToast(QStringLiteral("CEP não encontrado ou inexistente."));
            }
        });
    // The page's search finishes only when the guarded action does, including its failure
    // handling.
    co_await std::move(action);
}
