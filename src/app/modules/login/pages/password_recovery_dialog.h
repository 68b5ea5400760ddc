#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

class LoginController;

#include "design_system/widgets/desktop/text_fields/text_controller.h"

namespace design {
class EmailTextFieldMobile;
class FocusHandle;
class StandardButton;
class TextController;
} // namespace design

// "Redefinição de senha": sends the password-reset e-mail. Opened as a layer
// that a tap outside closes; it closes itself once the e-mail is sent and
// stays open on a failure.
class PasswordRecoveryDialog : public QWidget {
    Q_OBJECT
public:
    PasswordRecoveryDialog(std::shared_ptr<LoginController> controller, design::TextController *email,
                           design::FocusHandle *focus, QWidget *parent = nullptr);

    // Opens the dialog over the window of context.
    static PasswordRecoveryDialog *open(const QWidget *context, std::shared_ptr<LoginController> controller,
                                        design::TextController *email, design::FocusHandle *focus);

    design::EmailTextFieldMobile *emailField() const { return _field; }
    design::StandardButton *sendButton() const { return _send; }
    QSize sizeHint() const override { return QSize(440, qMax(270, minimumSizeHint().height())); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> send();

    std::shared_ptr<LoginController> _controller;
    QPointer<design::TextController> _email;
    design::EmailTextFieldMobile *_field = nullptr;
    design::StandardButton *_send = nullptr;
};
