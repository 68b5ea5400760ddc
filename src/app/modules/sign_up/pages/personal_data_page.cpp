/*
 * Builds the personal step: tiles for the front and back of an identity document, then name, CPF
 * and phone, in a scrolling column spaced 15 apart. Submitting moves focus from name to CPF to
 * phone; the phone has no submit handler. pick(front) opens the picture picker and, if a picture
 * comes back, reports it, stores it and shows it on the matching tile.
 */
#include "app/modules/sign_up/pages/personal_data_page.h"

#include "app/modules/sign_up/pages/step_page_parts.h"
#include "design_system/widgets/desktop/buttons/add_image_button_web.h"
#include "design_system/widgets/desktop/text_fields/cpf_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/phone_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace design;

PersonalDataPage::PersonalDataPage(Inputs inputs, QWidget *parent) : QWidget(parent), _in(std::move(inputs)) {
    QVBoxLayout *column = sign_up_parts::scrollingColumn(this, 15, true, &_scroll);
    const Inputs &in = _in;
    const qreal width = in.fieldWidth;
    _frontTile = new AddImageButtonWeb({.height = 100, .width = width, .label = QStringLiteral("CPF, RG ou CNH - Frente"),
                                        .fontSize = 14, .onTap = [this]() -> QCoro::Task<void> { return pick(true); }},
                                       this);
    _backTile = new AddImageButtonWeb({.height = 100, .width = width, .label = QStringLiteral("CPF, RG ou CNH - Verso"),
                                       .fontSize = 14, .onTap = [this]() -> QCoro::Task<void> { return pick(false); }},
                                      this);
    _name = new TextTextFieldWeb({.width = width, .height = 50, .hint = QStringLiteral("Nome completo"),
                                  .icon = sign_up_parts::person, .controller = in.name, .focusNode = in.nameFocus,
                                  .onSubmitted = [f = in.cpfFocus](const QString &) { f->requestFocus(); }},
                                 this);
    _cpf = new CPFTextFieldWeb({.width = width, .controller = in.cpf, .focusNode = in.cpfFocus,
                                .onSubmitted = [f = in.phoneFocus](const QString &) { f->requestFocus(); }},
                               this);
    // As the last field, the phone has no onSubmitted, so its submit moves focus nowhere.
    _phone = new PhoneTextFieldWeb({.width = width, .height = 50, .hint = QStringLiteral("WhatsApp"),
                                    .controller = in.phone, .focusNode = in.phoneFocus},
                                   this);
    for (QWidget *w : {static_cast<QWidget *>(_frontTile), static_cast<QWidget *>(_backTile),
                       static_cast<QWidget *>(_name), static_cast<QWidget *>(_cpf), static_cast<QWidget *>(_phone)})
        column->addWidget(w, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The tiles go through bindFocus and the text fields through followFocus.
    sign_up_parts::bindFocus(in.frontFocus, _frontTile, _scroll);
    sign_up_parts::bindFocus(in.backFocus, _backTile, _scroll);
    sign_up_parts::followFocus(in.nameFocus, _name, _scroll);
    sign_up_parts::followFocus(in.cpfFocus, _cpf, _scroll);
    sign_up_parts::followFocus(in.phoneFocus, _phone, _scroll);
}

QCoro::Task<void> PersonalDataPage::pick(bool front) {
    // Guards against the page being destroyed while the picker is open.
    QPointer<PersonalDataPage> self(this);
    const std::optional<QByteArray> picked = co_await sign_up_parts::pickPicture(this);
    // A cancelled pick leaves the earlier picture and its tile unchanged.
    if (!self || !picked) co_return;
    if (front) {
        // Each side's callback is optional and sees the bytes before the page stores them.
        if (_in.onFront) _in.onFront(*picked);
        _front = *picked;
        _frontTile->setImageBytes(_front);
    } else {
        if (_in.onBack) _in.onBack(*picked);
        _back = *picked;
        _backTile->setImageBytes(_back);
    }
}
