/*
 * Builds and runs the password-reset dialog: a title, one e-mail field bound to a controller the
 * caller owns, and a send button. The address is checked locally first, with a toast and no
 * request when it is invalid. A valid address goes through guardedAction to
 * LoginController::passwordRecovery; a failed Result shows its error as a toast and keeps the
 * dialog open, while success closes the layer and reports kSent.
 */
#include "app/modules/login/pages/password_recovery_dialog.h"

#include "app/utils/guarded_action.h"

#include "app/modules/login/controller/login_controller.h"
#include "core/services/doc_validator.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/mobile/text_fields/email_text_field_mobile.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace design;

namespace {
// kNotSent stands in for any exception from the request; kRecoveryInvalidEmail is shown before any
// request is made.
const QString kRecoveryInvalidEmail = QStringLiteral("Insira um e-mail válido!");
const QString kSent = QStringLiteral("Um link de recuperação foi enviado ao seu e-mail.\nVerifique a sua caixa de spam!");
const QString kNotSent = QStringLiteral("Não foi possível enviar o e-mail agora. Tente novamente.");
} // namespace

// The e-mail and focus controllers belong to the caller; the dialog only binds them to its field
// and reads the text when sending.
PasswordRecoveryDialog::PasswordRecoveryDialog(std::shared_ptr<LoginController> controller, TextController *email,
                                               FocusHandle *focus, QWidget *parent)
    : QWidget(parent), _controller(std::move(controller)), _email(email) {
    setObjectName(QStringLiteral("passwordRecoveryDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(0);

    auto *title = styledLabel(QStringLiteral("Redefinição de senha"), label_styles::dialogTitle, this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(24);

    // Enter in this field sends nothing: only the button does.
    _field = new EmailTextFieldMobile({.width = 360, .hint = QStringLiteral("exemplo@empresa.com.br"),
                                       .controller = email, .focusNode = focus},
                                      this);
    layout->addWidget(_field, 0, Qt::AlignHCenter);
    layout->addSpacing(28);

    _send = new StandardButton({.label = QStringLiteral("Enviar e-mail"), .height = 45, .width = 360,
                                .fontSize = 15, .onPressed = [this] { send(); }},
                               this);
    layout->addWidget(_send, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

// Created without a parent and handed to the overlay host of context's window; dismissible lets a
// tap outside close it.
PasswordRecoveryDialog *PasswordRecoveryDialog::open(const QWidget *context, std::shared_ptr<LoginController> controller,
                                                     TextController *email, FocusHandle *focus) {
    auto *dialog = new PasswordRecoveryDialog(std::move(controller), email, focus);
    OverlayHost::of(context)->open(dialog, {.dismissible = true});
    return dialog;
}

// Fills a white rounded rectangle, radius 20, over the whole widget.
void PasswordRecoveryDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(path, Qt::white);
}

QCoro::Task<void> PasswordRecoveryDialog::send() {
    // A deleted e-mail controller reads as an empty address.
    const QString email = _email ? _email->text() : QString();
    if (!core::DocValidator::validateEmail(email)) {
        CustomToast(this).errorToast(kRecoveryInvalidEmail);
        co_return;
    }
    auto action = app::guardedAction(
        this,
        {.name = "sending the password recovery", .loadingDialog = QString(),
         .describe = [](const std::exception &) { return kNotSent; }},
        [this, email, controller = _controller](app::ActionRun &run) -> QCoro::Task<void> {
            // run wraps the request; the captured controller copy stays alive while the request is
            // pending.
            const platform::Result<bool> result = co_await run(controller->passwordRecovery(email));
            // The loading indicator closes before either outcome, so neither message appears while
            // it is still up.
            run.closeLoading();
            if (!result.ok()) {
                CustomToast(run.window()).errorToast(result.error());
                co_return;
            }
            // The layer is found from this while the dialog still exists, and is closed before the
            // success message is shown.
            LayerHandle::containing(this).close();
            run.success(kSent);
        });
    // Awaiting the action makes send() finish only when the request and its messages are done.
    co_await std::move(action);
}
