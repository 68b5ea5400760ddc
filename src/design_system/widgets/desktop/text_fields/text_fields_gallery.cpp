/*
 * Builds the gallery section that shows each text field in its typical states. Every field is
 * created here, and some are filled by simulated typing so that their mask and validation take
 * effect. The fields are then laid out as captioned specimens in rows of one column.
 */
#include "design_system/widgets/desktop/text_fields/text_fields_gallery.h"

#include "design_system/gallery/gallery_widgets.h"
#include "design_system/widgets/desktop/text_fields/cnpj_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/cpf_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/date_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/email_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/number_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/password_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/phone_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/post_code_text_field_desktop.h"
#include "design_system/widgets/desktop/text_fields/price_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/state_registration_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/time_text_field_web.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/mobile/text_fields/email_text_field_mobile.h"
#include "design_system/widgets/mobile/text_fields/limited_text_field_mobile.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <memory>

namespace design::gallery {
namespace {

// Shared width of most specimens, so the rows line up.
constexpr qreal kWidth = 280;

// Fills a field as if the user had typed, so the specimen shows its rule.
template <class Field> Field *typed(Field *field, const QString &text) {
    // Text goes in through the editor rather than TextController::setText, which by its own
    // comment shows text unmasked and unfiltered. Fields without a line edit are written through
    // their text edit.
    if (field->lineEdit()) field->lineEdit()->insert(text);
    else field->textEdit()->insertPlainText(text);
    return field;
}

} // namespace

QWidget *buildTextFieldsSection() {
    auto *cpfEmpty = new CPFTextFieldWeb({.width = kWidth});
    auto *cpfValid = typed(new CPFTextFieldWeb({.width = kWidth}), "52998224725");
    // The caption gives these digits in their masked form, 123.456.789-09.
    auto *cpfRefused = typed(new CPFTextFieldWeb({.width = kWidth}), "12345678909");
    auto *cnpj = typed(new CNPJTextFieldWeb({.width = kWidth}), "11222333000181");

    auto *email = new EmailTextFieldWeb({.width = kWidth});
    auto *emailWrong = typed(new EmailTextFieldWeb({.width = kWidth}), "ana.silva@empresa");
    auto *password = typed(new PasswordTextFieldWeb({.width = kWidth, .height = 50, .hint = "Senha"}), "segredo123");
    // Four characters is under the eight the password field needs, so it shows red.
    auto *passwordShort = typed(new PasswordTextFieldWeb({.width = kWidth, .height = 50, .hint = "Senha"}), "1234");

    // Area code 11, then nine digits starting with 9: a mobile number, shown as (11) 98765-4321.
    auto *phone = typed(new PhoneTextFieldWeb({.width = kWidth, .height = 50, .hint = "Telefone"}), "11987654321");
    // Ten digits, shown as (11) 3333-4444, form a landline, which the field marks red.
    auto *landline = typed(new PhoneTextFieldWeb({.width = kWidth, .height = 50, .hint = "Telefone"}), "1133334444");
    // The search only shows that it ran: the field itself never looks the code up.
    auto target = std::make_shared<QPointer<QWidget>>();
    // The callback reads a shared pointer that is filled only after construction, because the
    // field does not exist while its Inputs are built. The QPointer turns null once the field is
    // destroyed, and then the toast is skipped.
    auto *postCode = new PostCodeTextFieldDesktop({.width = kWidth,
                                                   .onSearch = [target]() -> QCoro::Task<void> {
                                                       if (*target) CustomToast(*target).successToast("Busca de CEP");
                                                       co_return;
                                                   },
                                                   .showSearch = true});
    *target = postCode;
    // Seven of the eight digits in a 00.000-000 code, so it stays incomplete and red.
    typed(postCode, "0131010");
    // Twelve digits; this field sets no length limit.
    auto *stateRegistration = typed(new StateRegistrationTextFieldWeb({.width = kWidth}), "110042490114");

    // Typed as cents, so 1234567 shows as R$ 12.345,67.
    auto *price = typed(new PriceTextFieldWeb({}), "1234567");
    // 28000 shown with the Kg suffix: five digits, within the nine-digit limit.
    auto *weight = typed(new NumberTextFieldWeb({.width = 200, .height = 50, .hint = "Peso", .icon = glyphs::parcel,
                                                 .fontSize = 15, .suffix = "Kg"}),
                         "28000");
    auto *nickname = new TextTextFieldWeb({.width = kWidth, .height = 50, .hint = "Apelido do armazém",
                                           .icon = glyphs::edit, .fontSize = 15});
    // A field does not own its controller: this one goes with the field.
    auto *city = new TextController("Campinas - SP");
    // The text comes from the controller; readOnly keeps the user from changing it.
    auto *readOnly = new TextTextFieldWeb({.width = kWidth, .height = 50, .hint = "Cidade", .icon = glyphs::routeMarker,
                                           .fontSize = 15, .controller = city, .readOnly = true});
    // The controller is created before its field, so it can only be parented afterwards; Qt then
    // deletes it together with the field.
    city->setParent(readOnly);

    // Neither the date nor the time field is filled, because their captions say they are chosen by
    // tapping.
    auto *date = new DateTextFieldWeb(
        {.width = 240, .hint = "Data de coleta", .icon = glyphs::calendar, .fontSize = 15, .helpText = "Data de coleta"});
    auto *time = new TimeTextFieldWeb({.width = 240, .hint = "Horário de coleta", .icon = glyphs::clock});
    // With maxLines 5 the field wraps over several lines and takes the chat character limit.
    auto *chat = new TextTextFieldWeb({.width = 420, .height = 120, .hint = "Digite sua mensagem...", .fontSize = 14,
                                       .maxLines = 5});
    typed(chat, "Bom dia! A carga está pronta no armazém e pode ser coletada a partir das 8h. "
                "Por favor, avise quando estiver a caminho.");

    // Mobile-style fields, for comparison with the desktop ones.
    auto *mobileEmail = new EmailTextFieldMobile({.width = 320, .hint = "nome@empresa.com.br"});
    auto *mobileEmailWrong = typed(new EmailTextFieldMobile({.width = 320, .hint = "nome@empresa.com.br"}), "motorista@");
    // About 75 characters, well under the 200 named in the caption.
    auto *limited = typed(new LimitedTextFieldMobile({.width = 420}),
                          "O motorista chegou duas horas depois do combinado e a carga veio sem lona.");

    // Six rows: documents, account fields, contact and address, amounts and text, pickers and
    // chat, then the mobile fields.
    return column({
        row({specimen(cpfEmpty, "CPF · vazio"), specimen(cpfValid, "CPF válido"),
             specimen(cpfRefused, "CPF recusado (123.456.789-09)"), specimen(cnpj, "CNPJ válido")}),
        row({specimen(email, "E-mail · vazio"), specimen(emailWrong, "E-mail inválido"),
             specimen(password, "Senha oculta"), specimen(passwordShort, "Senha com menos de 8 caracteres")}),
        row({specimen(phone, "Celular"), specimen(landline, "Telefone fixo (recusado)"),
             specimen(postCode, "CEP incompleto, com busca"), specimen(stateRegistration, "Inscrição Estadual")}),
        row({specimen(price, "Preço (máximo R$ 99.999,99)"), specimen(weight, "Número com sufixo"),
             specimen(nickname, "Texto"), specimen(readOnly, "Texto somente leitura")}),
        row({specimen(date, "Data · toque para escolher"), specimen(time, "Horário · toque para escolher"),
             specimen(chat, "Mensagem (até 5 linhas; Enter envia)")}),
        row({specimen(mobileEmail, "E-mail (estilo móvel)"), specimen(mobileEmailWrong, "E-mail inválido (móvel)"),
             specimen(limited, "Texto limitado a 200 caracteres")}),
    });
}

} // namespace design::gallery
