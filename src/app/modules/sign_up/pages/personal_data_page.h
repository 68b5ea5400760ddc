/*
 * Declares the personal step. It is fed caller-owned controllers and focus handles plus optional
 * callbacks through Inputs, and exposes its widgets and both picked images.
 */
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QWidget>
#include <functional>

class QScrollArea;

namespace design {
class AddImageButtonWeb;
class CPFTextFieldWeb;
class FocusHandle;
class PhoneTextFieldWeb;
class TextController;
class TextTextFieldWeb;
} // namespace design

// Step 4: the responsible user's identity document (front and back), name,
// CPF and phone.
class PersonalDataPage : public QWidget {
    Q_OBJECT
public:
    // The page does not own any pointer here. cpfFocus and phoneFocus are dereferenced without a
    // check by the name and CPF submit handlers.
    struct Inputs {
        design::FocusHandle *nameFocus = nullptr;
        design::FocusHandle *cpfFocus = nullptr;
        design::FocusHandle *phoneFocus = nullptr;
        design::FocusHandle *frontFocus = nullptr;
        design::FocusHandle *backFocus = nullptr;
        design::TextController *name = nullptr;
        design::TextController *cpf = nullptr;
        design::TextController *phone = nullptr;
        // Optional; it is called with each new front picture.
        std::function<void(const QByteArray &)> onFront{};
        // Optional; it is called with each new back picture.
        std::function<void(const QByteArray &)> onBack{};
        int fieldWidth = 420;
    };

    explicit PersonalDataPage(Inputs inputs, QWidget *parent = nullptr);

    design::AddImageButtonWeb *frontTile() const { return _frontTile; }
    design::AddImageButtonWeb *backTile() const { return _backTile; }
    design::TextTextFieldWeb *nameField() const { return _name; }
    design::CPFTextFieldWeb *cpfField() const { return _cpf; }
    design::PhoneTextFieldWeb *phoneField() const { return _phone; }
    // Empty until a front picture has been picked; the same holds for back.
    QByteArray front() const { return _front; }
    QByteArray back() const { return _back; }

private:
    // true updates the front tile and _front, false the back tile and _back.
    QCoro::Task<void> pick(bool front);

    Inputs _in;
    QByteArray _front;
    QByteArray _back;
    QScrollArea *_scroll = nullptr;
    design::AddImageButtonWeb *_frontTile;
    design::AddImageButtonWeb *_backTile;
    design::TextTextFieldWeb *_name;
    design::CPFTextFieldWeb *_cpf;
    design::PhoneTextFieldWeb *_phone;
};
