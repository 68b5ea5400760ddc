/*
 * Declares the address step. Its Inputs carry caller-owned controllers and focus handles, and
 * searchPostCode, besides running as the search action, can be called directly to look the typed
 * code up.
 */
#pragma once

#include <QCoroTask>
#include <QWidget>

class QScrollArea;

namespace design {
class FocusHandle;
class NumberTextFieldWeb;
class PostCodeTextFieldDesktop;
class TextController;
class TextTextFieldWeb;
} // namespace design

// Step 3: the company's address, with the postal-code lookup filling street,
// district, city and state.
class CompanyAddressDataPage : public QWidget {
    Q_OBJECT
public:
    // complementFocus is dereferenced without a check by the number field's submit. searchPostCode
    // also uses, unchecked, the postCode, street, district, city and state controllers and the
    // postCode and street focus handles.
    struct Inputs {
        design::FocusHandle *postCodeFocus = nullptr;
        design::FocusHandle *streetFocus = nullptr;
        design::FocusHandle *numberFocus = nullptr;
        design::FocusHandle *districtFocus = nullptr;
        design::FocusHandle *complementFocus = nullptr;
        design::FocusHandle *cityFocus = nullptr;
        design::FocusHandle *stateFocus = nullptr;
        design::TextController *postCode = nullptr;
        design::TextController *street = nullptr;
        design::TextController *number = nullptr;
        design::TextController *district = nullptr;
        design::TextController *complement = nullptr;
        design::TextController *city = nullptr;
        design::TextController *state = nullptr;
    };

    explicit CompanyAddressDataPage(Inputs inputs, QWidget *parent = nullptr);

    design::PostCodeTextFieldDesktop *postCodeField() const { return _postCode; }
    design::TextTextFieldWeb *streetField() const { return _street; }
    design::NumberTextFieldWeb *numberField() const { return _number; }
    design::TextTextFieldWeb *complementField() const { return _complement; }
    design::TextTextFieldWeb *districtField() const { return _district; }
    design::TextTextFieldWeb *cityField() const { return _city; }
    design::TextTextFieldWeb *stateField() const { return _state; }

    // Looks the typed postal code up and fills the address fields.
    QCoro::Task<void> searchPostCode();

private:
    // Copy of the inputs that searchPostCode reads after construction.
    Inputs _in;
    // Null until the constructor builds the column, which stores the scroll area here.
    QScrollArea *_scroll = nullptr;
    design::PostCodeTextFieldDesktop *_postCode;
    design::TextTextFieldWeb *_street;
    design::NumberTextFieldWeb *_number;
    design::TextTextFieldWeb *_complement;
    design::TextTextFieldWeb *_district;
    design::TextTextFieldWeb *_city;
    design::TextTextFieldWeb *_state;
};
