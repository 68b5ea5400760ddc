#pragma once

#include "core/models/apps/company_model.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QStackedWidget;
class StartPageFrame;
class SignUpController;
class AccountDataPage;
class CompanyDataPage;
class CompanyAddressDataPage;
class PersonalDataPage;
class TermsPage;
class StepPager;
class StepProgressBar;

namespace design {
class BodyAppBarWeb;
class FocusHandle;
class StandardButton;
class TextController;
} // namespace design

// The five-step company sign-up: access data, company data, address,
// personal data and terms, in one card over the brand's orange half. After
// the last step it creates the account and goes to the workspace.
class SignUpPage : public QWidget {
    Q_OBJECT
public:
    explicit SignUpPage(std::shared_ptr<SignUpController> controller, QWidget *parent = nullptr);
    ~SignUpPage() override;

    // How long the pager takes to slide to another step.
    static void setPagerDurationMs(int ms);

    // What the user sees, for the screen's tests.
    int currentStep() const { return _step; }
    int pagerPage() const;
    QString errorText() const { return _errorText; }
    bool isLoading() const { return _loading; }
    QString stepTitle() const;
    design::BodyAppBarWeb *appBar() const { return _appBar; }
    design::StandardButton *mainButton() const { return _mainButton; }
    design::StandardButton *loginButton() const { return _loginButton; }
    StepProgressBar *progressBar() const { return _progress; }
    AccountDataPage *accountPage() const { return _accountPage; }
    CompanyDataPage *companyPage() const { return _companyPage; }
    CompanyAddressDataPage *addressPage() const { return _addressPage; }
    PersonalDataPage *personalPage() const { return _personalPage; }
    TermsPage *termsPage() const { return _termsPage; }
    QWidget *card() const { return _card; }

    // The record the filled steps make, as it would be handed over now.
    core::CompanyModel assembleCompany() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void paintBackground(QPainter &p, QWidget *canvas);
    bool _validateFields();
    bool _showError(design::FocusHandle *focus, const QString &text);
    bool _hideError();
    void _changeCurrentStep(bool forward);
    void _changeLoadingState(bool value);
    QCoro::Task<void> _compressImages();

    QCoro::Task<void> advance();
    void back();
    QCoro::Task<void> createAccount();
    void unfocusAll();
    void refresh();
    void goTo(const QString &path);
    design::FocusHandle *newFocus();
    design::TextController *newText();

    std::shared_ptr<SignUpController> _controller;

    int _step = 1;
    QString _errorText;
    bool _loading = false;
    bool _advancing = false;
    bool _privacyAccepted = false;
    bool _termsAccepted = false;
    QByteArray _logo;
    QByteArray _documentFront;
    QByteArray _documentBack;
    QString _uf;

    QList<design::FocusHandle *> _focusNodes;

    // Step 1
    design::TextController *_email, *_password, *_confirmation;
    design::FocusHandle *_emailFocus, *_passwordFocus, *_confirmationFocus;
    // Step 2
    design::TextController *_cnpj, *_corporateName, *_stateRegistration, *_openingDate, *_companyPhone,
        *_lineOfBusiness, *_ufText;
    design::FocusHandle *_logoFocus, *_cnpjFocus, *_corporateNameFocus, *_stateRegistrationFocus, *_openingDateFocus,
        *_companyPhoneFocus, *_ufFocus, *_lineOfBusinessFocus;
    // Step 3
    design::TextController *_postCode, *_street, *_number, *_district, *_complement, *_city, *_state;
    design::FocusHandle *_postCodeFocus, *_streetFocus, *_numberFocus, *_districtFocus, *_complementFocus, *_cityFocus,
        *_stateFocus;
    // Step 4
    design::TextController *_name, *_cpf, *_personalPhone;
    design::FocusHandle *_nameFocus, *_cpfFocus, *_personalPhoneFocus, *_frontFocus, *_backFocus;
    // Step 5
    design::FocusHandle *_privacyFocus, *_termsFocus;

    QWidget *_card = nullptr;
    StartPageFrame *_frame = nullptr;
    QStackedWidget *_cardStack = nullptr;
    design::BodyAppBarWeb *_appBar = nullptr;
    StepProgressBar *_progress = nullptr;
    StepPager *_pager = nullptr;
    QLabel *_errorLabel = nullptr;
    design::StandardButton *_mainButton = nullptr;
    design::StandardButton *_loginButton = nullptr;
    AccountDataPage *_accountPage = nullptr;
    CompanyDataPage *_companyPage = nullptr;
    CompanyAddressDataPage *_addressPage = nullptr;
    PersonalDataPage *_personalPage = nullptr;
    TermsPage *_termsPage = nullptr;
};

// The five segments over the steps; those up to the current step are filled.
class StepProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit StepProgressBar(QWidget *parent = nullptr);
    void setStep(int step);
    int step() const { return _step; }
    QSize sizeHint() const override { return {400, 8}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int _step = 1;
};

// The step pages side by side; it moves only when told to.
class StepPager : public QWidget {
    Q_OBJECT
public:
    explicit StepPager(QWidget *parent = nullptr);
    void addPage(QWidget *page);
    // The page it shows or is sliding to; -1 before it has any page.
    int currentPage() const { return _pages.isEmpty() ? -1 : _current; }
    void animateToPage(int page, int durationMs);
    bool isSliding() const;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place(qreal offset);
    void showOnly(const QList<int> &pages);

    QWidget *_strip;
    QList<QWidget *> _pages;
    int _current = 0;
    qreal _offset = 0;
    class QVariantAnimation *_slide;
};
