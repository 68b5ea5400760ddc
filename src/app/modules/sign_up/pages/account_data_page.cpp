/*
 * Builds the first sign-up step: an e-mail field and two password fields, stacked in a column and
 * bound to controllers and focus handles that the caller supplies through Inputs. Submitting moves
 * focus from e-mail to password to confirmation, and submitting the confirmation clears focus from
 * all three.
 */
#include "app/modules/sign_up/pages/account_data_page.h"

#include "app/modules/sign_up/pages/step_page_parts.h"
#include "design_system/widgets/desktop/text_fields/email_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/password_text_field_web.h"

#include <QVBoxLayout>

using namespace design;

AccountDataPage::AccountDataPage(Inputs inputs, QWidget *parent) : QWidget(parent), _in(inputs) {
    QVBoxLayout *column = sign_up_parts::scrollingColumn(this, 10, false);
    column->setContentsMargins(0, 16, 0, 6);
    // Each submit handler captures this copy by value, so the handlers hold the handle pointers
    // themselves rather than reading the page's _in.
    Inputs in = _in;
    _email = new EmailTextFieldWeb({.width = qreal(in.fieldWidth), .controller = in.email, .focusNode = in.emailFocus,
                                    .onSubmitted = [in](const QString &) { in.passwordFocus->requestFocus(); }},
                                   this);
    _password = new PasswordTextFieldWeb({.width = qreal(in.fieldWidth), .height = 50, .hint = QStringLiteral("Senha"),
                                          .controller = in.password, .focusNode = in.passwordFocus,
                                          .onSubmitted = [in](const QString &) { in.confirmationFocus->requestFocus(); }},
                                         this);
    _confirmation = new PasswordTextFieldWeb(
        {.width = qreal(in.fieldWidth), .height = 50, .hint = QStringLiteral("Insira a senha novamente"),
         .controller = in.confirmation, .focusNode = in.confirmationFocus,
         .onSubmitted = [in](const QString &) {
             // Every handle is cleared, not only the confirmation's, so no field stays focused
             // after the last submit.
             in.emailFocus->unfocus();
             in.passwordFocus->unfocus();
             in.confirmationFocus->unfocus();
         }},
        this);
    for (QWidget *field : {static_cast<QWidget *>(_email), static_cast<QWidget *>(_password),
                           static_cast<QWidget *>(_confirmation)})
        column->addWidget(field, 0, Qt::AlignHCenter);
    // The stretch after the fields keeps them at the top of the column.
    column->addStretch(1);
}
