#pragma once

#include "core/models/apps/warehouse_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class WarehouseController;

namespace design {
class FocusHandle;
class StandardButton;
class TextController;
class ValidatedTextField;
} // namespace design

// The warehouse form: creates a warehouse (a warehouse with id "") or edits
// the one given, whose nickname then cannot change. A postal-code lookup fills
// the address and coordinates. Closes itself after a successful save and on
// "Cancelar"; a refused or failed save keeps everything typed.
class NewWarehouseDialog : public QWidget {
    Q_OBJECT
public:
    // The fields in focus order.
    enum Field { Apelido, Cep, Logradouro, Numero, Complemento, Bairro, Cidade, Estado, Latitude, Longitude, FieldCount };

    struct Dependencies {
        std::shared_ptr<WarehouseController> controller;
        // The workspace's current company id (its CNPJ digits), read when saving.
        std::function<QString()> companyId;
    };

    static constexpr int kWidth = 800;
    static constexpr int kHeight = 400;
    static constexpr int kMessageClearMs = 5000;

    explicit NewWarehouseDialog(core::WarehouseModel warehouse, Dependencies dependencies,
                                QWidget *parent = nullptr);

    // Opens the form as a modal layer over the window of context; onClosed
    // runs when it closes, however it closes.
    // A tap outside leaves the form only where `dismissible`; Esc always does, as "Cancelar".
    static NewWarehouseDialog *open(const QWidget *context, const core::WarehouseModel &warehouse,
                                    std::function<void()> onClosed, Dependencies dependencies,
                                    bool dismissible = false);

    bool isEditMode() const { return _editMode; }
    QString message() const;
    design::ValidatedTextField *field(Field f) const { return _fields[f]; }
    design::TextController *text(Field f) const { return _texts[f]; }
    design::FocusHandle *focus(Field f) const { return _focus[f]; }
    design::StandardButton *saveButton() const { return _save; }
    design::StandardButton *cancelButton() const { return _cancel; }
    QScrollArea *scrollArea() const { return _scroll; }
    // How long a message stays under the form; tests shorten it.
    void setMessageClearDelayMs(int ms) { _messageClearMs = ms; }

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

    // The postal-code lookup (the search button, Enter in "CEP").
    QCoro::Task<void> searchPostCode();
    // "Cadastrar" / "Atualizar".
    QCoro::Task<void> save();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void buildFields();
    void fillFieldsToEdit();
    bool _validateFields();
    void _showError(design::FocusHandle *focus, const QString &text);
    // The warehouse the form holds; nullopt (with the message shown) when a
    // coordinate is not a number.
    std::optional<core::WarehouseModel> warehouseFromFields();
    void focusNext(Field from);
    QString textOf(Field f) const;

    core::WarehouseModel _warehouse;
    Dependencies _deps;
    bool _editMode = false;
    int _messageClearMs = kMessageClearMs;
    std::array<design::TextController *, FieldCount> _texts{};
    std::array<design::FocusHandle *, FieldCount> _focus{};
    std::array<design::ValidatedTextField *, FieldCount> _fields{};
    QScrollArea *_scroll = nullptr;
    QLabel *_message = nullptr;
    design::StandardButton *_cancel = nullptr;
    design::StandardButton *_save = nullptr;
};
