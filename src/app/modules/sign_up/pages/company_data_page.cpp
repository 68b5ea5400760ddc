/*
 * Builds the company step: a logo tile, then CNPJ, corporate name, state registration and opening
 * date, a row pairing the phone with a UF dropdown, and line of business, all in a scrolling
 * column. Submitting moves focus down that order up to the phone, whose submit hands focus to the
 * UF dropdown. Choosing a UF reports it through onUf and moves focus to line of business, and
 * submitting line of business clears the six text-field focus handles. pickLogo opens the picture
 * picker and, if a picture comes back, reports it, stores it and shows it on the tile.
 */
#include "app/modules/sign_up/pages/company_data_page.h"

#include "app/modules/sign_up/pages/step_page_parts.h"
#include "design_system/widgets/desktop/buttons/add_image_button_web.h"
#include "design_system/widgets/desktop/buttons/icon_dropdown_button_web.h"
#include "design_system/widgets/desktop/text_fields/cnpj_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/date_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/phone_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/state_registration_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/shared/choice_box.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace design;

// A function-local static, built once on first call and shared by reference: the 27 UF
// abbreviations in the dropdown's order.
const QStringList &CompanyDataPage::ufs() {
    static const QStringList list{"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
                                  "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
    return list;
}

// The inputs are moved in because they carry std::function callbacks.
CompanyDataPage::CompanyDataPage(Inputs inputs, QWidget *parent) : QWidget(parent), _in(std::move(inputs)) {
    QVBoxLayout *column = sign_up_parts::scrollingColumn(this, 10, true, &_scroll);
    const Inputs &in = _in;
    const qreal width = in.fieldWidth;

    _logoTile = new AddImageButtonWeb({.height = 100, .width = width, .label = QStringLiteral("Logo da empresa"),
                                       .onTap = [this]() -> QCoro::Task<void> { return pickLogo(); }},
                                      this);
    _cnpj = new CNPJTextFieldWeb({.width = width, .controller = in.cnpj, .focusNode = in.cnpjFocus,
                                  .onSubmitted = [f = in.corporateNameFocus](const QString &) { f->requestFocus(); }},
                                 this);
    _corporateName = new TextTextFieldWeb(
        {.width = width, .height = 50, .hint = QStringLiteral("Razão Social"), .icon = sign_up_parts::business,
         .controller = in.corporateName, .focusNode = in.corporateNameFocus,
         .onSubmitted = [f = in.stateRegistrationFocus](const QString &) { f->requestFocus(); }},
        this);
    _stateRegistration = new StateRegistrationTextFieldWeb(
        {.width = width, .controller = in.stateRegistration, .focusNode = in.stateRegistrationFocus,
         .onSubmitted = [f = in.openingDateFocus](const QString &) { f->requestFocus(); }},
        this);
    _openingDate = new DateTextFieldWeb({.width = width, .hint = QStringLiteral("Data de Abertura"),
                                         .icon = sign_up_parts::calendar, .controller = in.openingDate,
                                         .focusNode = in.openingDateFocus,
                                         .onSubmitted = [f = in.phoneFocus](const QString &) { f->requestFocus(); },
                                         .helpText = QStringLiteral("Data de abertura da empresa"),
                                         .today = in.today},
                                        this);

    auto *phoneRow = new QWidget(this);
    // The row is fixed at the full field width. With the default 420, the phone gets 420 - 150 =
    // 270, which plus the 10 of spacing and the dropdown's 140 fills the row exactly.
    phoneRow->setFixedSize(int(width), 50);
    auto *rowLayout = new QHBoxLayout(phoneRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    _phone = new PhoneTextFieldWeb({.width = width - 150, .height = 50, .hint = QStringLiteral("WhatsApp"),
                                    .controller = in.phone, .focusNode = in.phoneFocus,
                                    .onSubmitted = [f = in.ufFocus](const QString &) { f->requestFocus(); }},
                                   phoneRow);
    _uf = new IconDropdownButtonWeb({.height = 50, .width = 140, .items = ufs(), .hint = QStringLiteral("UF"),
                                     .onChanged =
                                         [this](const QString &uf) {
                                             // onUf is optional and is called before the focus
                                             // moves on.
                                             if (_in.onUf) _in.onUf(uf);
                                             // lineOfBusinessFocus is dereferenced here without a
                                             // check.
                                             _in.lineOfBusinessFocus->requestFocus();
                                         }},
                                    phoneRow);
    rowLayout->addWidget(_phone, 1);
    rowLayout->addWidget(_uf);

    _lineOfBusiness = new TextTextFieldWeb(
        {.width = width, .height = 50, .hint = QStringLiteral("Ramo da Empresa"), .icon = sign_up_parts::work,
         .controller = in.lineOfBusiness, .focusNode = in.lineOfBusinessFocus,
         .onSubmitted =
             [in](const QString &) {
                 // logoFocus and ufFocus are not in this list, so only the text fields lose focus.
                 for (FocusHandle *f : {in.cnpjFocus, in.corporateNameFocus, in.stateRegistrationFocus,
                                        in.openingDateFocus, in.phoneFocus, in.lineOfBusinessFocus})
                     f->unfocus();
             }},
        this);

    for (QWidget *w : {static_cast<QWidget *>(_logoTile), static_cast<QWidget *>(_cnpj),
                       static_cast<QWidget *>(_corporateName), static_cast<QWidget *>(_stateRegistration),
                       static_cast<QWidget *>(_openingDate), phoneRow, static_cast<QWidget *>(_lineOfBusiness)})
        column->addWidget(w, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The logo tile and the dropdown's choice box go through bindFocus, while the text fields and
    // the phone row go through followFocus.
    sign_up_parts::bindFocus(in.logoFocus, _logoTile, _scroll);
    sign_up_parts::bindFocus(in.ufFocus, _uf->choiceBox(), _scroll);
    sign_up_parts::followFocus(in.cnpjFocus, _cnpj, _scroll);
    sign_up_parts::followFocus(in.corporateNameFocus, _corporateName, _scroll);
    sign_up_parts::followFocus(in.stateRegistrationFocus, _stateRegistration, _scroll);
    sign_up_parts::followFocus(in.openingDateFocus, _openingDate, _scroll);
    // The phone's focus handle is tied to the whole row, dropdown included, not just the phone
    // field.
    sign_up_parts::followFocus(in.phoneFocus, phoneRow, _scroll);
    sign_up_parts::followFocus(in.lineOfBusinessFocus, _lineOfBusiness, _scroll);
}

QCoro::Task<void> CompanyDataPage::pickLogo() {
    // Taken before the await: if the page is destroyed while the picker is open, the check below
    // returns without touching members.
    QPointer<CompanyDataPage> self(this);
    const std::optional<QByteArray> picked = co_await sign_up_parts::pickPicture(this);
    // A cancelled pick leaves the earlier logo and the tile unchanged.
    if (!self || !picked) co_return;
    // The callback sees the new bytes before _logo and the tile are updated.
    if (_in.onLogo) _in.onLogo(*picked);
    _logo = *picked;
    _logoTile->setImageBytes(_logo);
}
