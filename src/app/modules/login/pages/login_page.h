#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

class HomeController;
class LoginController;
class QLabel;
class QStackedWidget;

namespace design {
class EmailTextFieldWeb;
class FocusHandle;
class LoadingWidget;
class PasswordTextFieldWeb;
class StandardButton;
class TextController;
} // namespace design

class LoginLink;
class StartPageFrame;
class QPainter;

// The first page of every run: e-mail and password, the link to password
// recovery and the way to sign-up, over the brand's orange half.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    LoginPage(std::shared_ptr<LoginController> controller, std::shared_ptr<HomeController> homeController,
              QWidget *parent = nullptr);
    ~LoginPage() override;

    // What the user sees, for the screen's tests.
    QString errorText() const { return _errorText; }
    bool isLoading() const { return _loading; }
    // True while an already signed-in user is being taken to the workspace.
    bool isForwarding() const { return _forwarding; }
    design::EmailTextFieldWeb *emailField() const { return _emailField; }
    design::PasswordTextFieldWeb *passwordField() const { return _passwordField; }
    design::StandardButton *signInButton() const { return _signInButton; }
    design::StandardButton *signUpButton() const { return _signUpButton; }
    QWidget *recoveryLink() const;
    QWidget *card() const { return _card; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The logo and the name under it, which the card keeps clear of.
    static QRect brandRect();
    void paintBackground(QPainter &p, QWidget *canvas);
    QCoro::Task<void> _signIn();
    bool _validatePageData();
    void _showError(design::FocusHandle *focus, const QString &text);
    void _hideError();
    void _changeLoadingState(bool value);
    void unfocusFields();
    QCoro::Task<void> forwardSignedInUser();
    void openPasswordRecovery();
    void goTo(const QString &path);
    void layoutCard();

    std::shared_ptr<LoginController> _controller;
    std::shared_ptr<HomeController> _homeController;

    QString _errorText;
    bool _loading = false;
    bool _forwarding = false;
    bool _signingIn = false;

    design::TextController *_email;
    design::TextController *_password;
    design::TextController *_recoveryEmail;
    design::FocusHandle *_emailFocus;
    design::FocusHandle *_passwordFocus;
    design::FocusHandle *_recoveryEmailFocus;

    QWidget *_card = nullptr;
    StartPageFrame *_frame = nullptr;
    QStackedWidget *_formStack = nullptr;
    design::EmailTextFieldWeb *_emailField = nullptr;
    design::PasswordTextFieldWeb *_passwordField = nullptr;
    LoginLink *_recoveryLink = nullptr;
    QLabel *_errorLabel = nullptr;
    design::StandardButton *_signInButton = nullptr;
    design::StandardButton *_signUpButton = nullptr;
    design::LoadingWidget *_forwardSpinner = nullptr;
};
