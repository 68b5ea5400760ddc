/*
 * Declares the company step. It is fed caller-owned controllers, focus handles and optional
 * callbacks through Inputs, and exposes its widgets and the picked logo bytes.
 */
#pragma once

#include "design_system/widgets/shared/callbacks.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <functional>

class QScrollArea;

namespace design {
class AddImageButtonWeb;
class CNPJTextFieldWeb;
class DateTextFieldWeb;
class FocusHandle;
class IconDropdownButtonWeb;
class PhoneTextFieldWeb;
class StateRegistrationTextFieldWeb;
class TextController;
class TextTextFieldWeb;
} // namespace design

// Step 2: logo, CNPJ, corporate name, state registration, opening date,
// phone with the UF, and line of business.
class CompanyDataPage : public QWidget {
    Q_OBJECT
public:
    // The UF abbreviations offered by the dropdown.
    static const QStringList &ufs();

    // The page does not own any pointer here. Every focus handle but logoFocus is dereferenced
    // without a check by some submit or change handler.
    struct Inputs {
        design::FocusHandle *logoFocus = nullptr;
        design::FocusHandle *cnpjFocus = nullptr;
        design::FocusHandle *corporateNameFocus = nullptr;
        design::FocusHandle *stateRegistrationFocus = nullptr;
        design::FocusHandle *openingDateFocus = nullptr;
        design::FocusHandle *phoneFocus = nullptr;
        design::FocusHandle *ufFocus = nullptr;
        design::FocusHandle *lineOfBusinessFocus = nullptr;
        design::TextController *cnpj = nullptr;
        design::TextController *corporateName = nullptr;
        design::TextController *stateRegistration = nullptr;
        design::TextController *openingDate = nullptr;
        design::TextController *phone = nullptr;
        design::TextController *lineOfBusiness = nullptr;
        // Optional; it is called only when set.
        design::TextCallback onUf{};
        // Optional; it is called with each newly picked logo before the page stores it.
        std::function<void(const QByteArray &)> onLogo{};
        int fieldWidth = 420;
        // Today's date for the opening-date picker; tests pass a fixed one.
        std::function<QDate()> today{};
    };

    explicit CompanyDataPage(Inputs inputs, QWidget *parent = nullptr);

    design::AddImageButtonWeb *logoTile() const { return _logoTile; }
    design::CNPJTextFieldWeb *cnpjField() const { return _cnpj; }
    design::TextTextFieldWeb *corporateNameField() const { return _corporateName; }
    design::StateRegistrationTextFieldWeb *stateRegistrationField() const { return _stateRegistration; }
    design::DateTextFieldWeb *openingDateField() const { return _openingDate; }
    design::PhoneTextFieldWeb *phoneField() const { return _phone; }
    design::IconDropdownButtonWeb *ufDropdown() const { return _uf; }
    design::TextTextFieldWeb *lineOfBusinessField() const { return _lineOfBusiness; }
    // Empty until a logo has been picked.
    QByteArray logo() const { return _logo; }

private:
    QCoro::Task<void> pickLogo();

    Inputs _in;
    // The bytes last picked, and the same bytes the tile shows.
    QByteArray _logo;
    // Null until the constructor builds the column.
    QScrollArea *_scroll = nullptr;
    design::AddImageButtonWeb *_logoTile;
    design::CNPJTextFieldWeb *_cnpj;
    design::TextTextFieldWeb *_corporateName;
    design::StateRegistrationTextFieldWeb *_stateRegistration;
    design::DateTextFieldWeb *_openingDate;
    design::PhoneTextFieldWeb *_phone;
    design::IconDropdownButtonWeb *_uf;
    design::TextTextFieldWeb *_lineOfBusiness;
};
