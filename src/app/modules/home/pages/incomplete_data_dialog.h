#pragma once

#include "core/models/apps/cadastral_status_item_model.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/document_model.h"
#include "design_system/overlay/overlay_host.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class HomeController;
class QLabel;

namespace design {
class AddImageButtonWeb;
class FocusHandle;
class StandardButton;
class TextController;
class ValidatedTextField;
} // namespace design

// Shown over the workspace when the review rejected or blocked the company,
// or asked it to complete its data: one field for each rejected piece,
// filled with the stored value; sending writes the corrected company back,
// puts it under review again and shows the under-review dialog.
class CompanyIncompleteDataDialog : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // The picked picture's bytes; nullopt when nothing was chosen. The
        // desktop file picker when not given.
        std::function<QCoro::Task<std::optional<QByteArray>>()> pickImage{};
        // Compresses a picked picture; ImageParser::compressImage when not given.
        std::function<QCoro::Task<QByteArray>(QByteArray)> compress{};
        // The date picker's today; the local date when not given.
        std::function<QDate()> today{};
    };

    // Largest picture accepted after compression.
    static constexpr int kMaxPictureBytes = 148000;
    // The pieces a rejected document can name, in the order of the form.
    static const QStringList &pieceNames();
    // Shown when the corrected CNPJ is not the company's own.
    static QString cnpjChangeRefusedText();

    explicit CompanyIncompleteDataDialog(std::shared_ptr<HomeController> controller);
    CompanyIncompleteDataDialog(std::shared_ptr<HomeController> controller, Inputs inputs, QWidget *parent = nullptr);
    ~CompanyIncompleteDataDialog() override;

    // What the user sees, for the screen's tests.
    QString titleText() const;
    QString subtitleText() const;
    const QStringList &askedFields() const { return _askedFields; }
    // The field of a piece (nullptr when the piece is not asked or is a picture).
    design::ValidatedTextField *field(const QString &piece) const { return _fields.value(piece); }
    design::TextController *text(const QString &piece) const { return _texts.value(piece); }
    design::FocusHandle *focus(const QString &piece) const { return _focus.value(piece); }
    design::AddImageButtonWeb *frontTile() const { return _frontTile; }
    design::AddImageButtonWeb *backTile() const { return _backTile; }
    QByteArray frontPicture() const { return _front; }
    QByteArray backPicture() const { return _back; }
    design::StandardButton *sendButton() const { return _send; }
    design::StandardButton *exitButton() const { return _exit; }

    QCoro::Task<void> pickPicture(bool front);
    QCoro::Task<void> sendForReview();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const core::CadastralStatusItemModel &_getStatus() const;
    void _initDocs();
    QString _getSubTitle() const;
    bool _validateFields();
    core::CompanyModel _fillModelToUpdate();
    bool _showError(design::FocusHandle *focus, const QString &text);
    void _signOut();
    void buildForm(QWidget *body);

    std::shared_ptr<HomeController> _controller;
    Inputs _in;
    QStringList _askedFields;
    QList<core::DocumentModel> _rejected;
    QHash<QString, design::FocusHandle *> _focus;
    QHash<QString, design::TextController *> _texts;
    QHash<QString, design::ValidatedTextField *> _fields;
    QByteArray _front;
    QByteArray _back;

    QLabel *_title = nullptr;
    QLabel *_subtitle = nullptr;
    design::AddImageButtonWeb *_frontTile = nullptr;
    design::AddImageButtonWeb *_backTile = nullptr;
    design::StandardButton *_send = nullptr;
    design::StandardButton *_exit = nullptr;
};

// Opens the dialog over the window of context; a tap outside does not close it.
design::LayerHandle showCompanyIncompleteDataDialog(const QWidget *context, std::shared_ptr<HomeController> controller,
                                                    CompanyIncompleteDataDialog::Inputs inputs = {});
