/*
 * Declares the step-one page, which takes its controllers and focus handles through Inputs and
 * exposes its three fields.
 */
#pragma once

#include <QWidget>

namespace design {
class EmailTextFieldWeb;
class FocusHandle;
class PasswordTextFieldWeb;
class TextController;
} // namespace design

// Step 1: e-mail, password and its confirmation.
class AccountDataPage : public QWidget {
    Q_OBJECT
public:
    // The page does not own these pointers. The focus handles are dereferenced without a check
    // when a field is submitted, so they must be set.
    struct Inputs {
        design::FocusHandle *emailFocus = nullptr;
        design::FocusHandle *passwordFocus = nullptr;
        design::FocusHandle *confirmationFocus = nullptr;
        design::TextController *email = nullptr;
        design::TextController *password = nullptr;
        design::TextController *confirmation = nullptr;
        // Width given to each of the three fields.
        int fieldWidth = 420;
    };

    explicit AccountDataPage(Inputs inputs, QWidget *parent = nullptr);

    design::EmailTextFieldWeb *emailField() const { return _email; }
    design::PasswordTextFieldWeb *passwordField() const { return _password; }
    design::PasswordTextFieldWeb *confirmationField() const { return _confirmation; }

private:
    Inputs _in;
    design::EmailTextFieldWeb *_email;
    design::PasswordTextFieldWeb *_password;
    design::PasswordTextFieldWeb *_confirmation;
};
