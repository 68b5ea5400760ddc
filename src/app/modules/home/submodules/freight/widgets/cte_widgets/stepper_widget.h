#pragma once

#include "app/modules/home/submodules/freight/widgets/cte_widgets/fiscal_dialog_parts.h"
#include "core/cte/certificate_manager.h"
#include "core/cte/cte_archive.h"
#include "core/cte/fiscal_sending.h"
#include "platform/firestore/references.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/freight_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace design {
class TextController;
}

// Asks for the NF-e access key of the freight's cargo: 44 digits whose last
// one checks the others.
class InvoiceNumber {
public:
    static constexpr int keyLength = 44;
    // The refusal of a typed key; nullopt when it can be sent.
    static std::optional<QString> refusalFor(const QString &typed);
    // The typed key; nullopt when the dialog was dismissed.
    QCoro::Task<std::optional<QString>> getInvoiceNumber(QWidget *context);
};

// The CT-e of one freight, issued in the driver's name in three steps:
// register the driver's certificate, send the CT-e, open the printable CT-e.
class StepperWidget : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::function<void(QString)> onCteKey;
        core::FreightModel freight;
        core::CompanyModel company;
        QString driverId;
    };

    StepperWidget(Inputs inputs, fiscal_dialogs::Dependencies deps, QWidget *parent = nullptr);
    ~StepperWidget() override;

    // Opens the dialog as a layer over context; a tap outside closes it.
    static design::LayerHandle open(QWidget *context, Inputs inputs, fiscal_dialogs::Dependencies deps,
                                    std::function<void()> onClosed = {});

    // The dialog's state, for its screens and tests.
    int currentStep() const;
    QString currentCfop() const { return _cfop; }
    std::optional<int> cteNumber() const { return _cteNumber; }
    std::optional<QString> nfeKey() const { return _nfeKey; }
    std::optional<QString> cteKey() const { return _cteKey; }
    std::optional<QString> printLink() const { return _printLink; }
    core::CertificateManager *certificateManager() const { return _certificateManager.get(); }
    // The freight's driver as this dialog loaded it; nullopt until loaded or when it failed.
    const std::optional<core::DriverModel> &driver() const { return _driver; }
    bool isLoadingDriver() const { return _loadingDriver; }
    fiscal_dialogs::VerticalStepper *stepper() const { return _stepper; }

    void next();
    void back();
    void changeDropdownValue(const QString &code) { _cfop = code; }

    // "Selecionar Certificado", "Enviar CT-e" and "Download aqui".
    void openCertificateDialog();
    QCoro::Task<void> sendCte();
    QCoro::Task<void> download();

    // The CFOP choice and the labels of its items.
    QCoro::Task<void> _getCfopNumber();
    static QString _customTextDropDown(const QString &label) { return label; }

private:
    QCoro::Task<void> load();
    QCoro::Task<core::fiscal::SendingNumber> _incrementNct();
    QCoro::Task<core::fiscal::SendingOutcome> _sendCteArchive(QString key);
    void showOutcome(const core::fiscal::SendingOutcome &outcome, const core::fiscal::SendingNumber &number,
                     const QString &emitter);
    QCoro::Task<void> sendDataToMdfeArchive();
    QCoro::Task<QString> _catchCtePdfDownload();
    QCoro::Task<QString> printableLink();
    void _getDownloadPdf();
    QCoro::Task<void> sendCertificate(QPointer<QWidget> dialog);
    void refresh();
    QWidget *stepContent(int step);

    Inputs _in;
    fiscal_dialogs::Dependencies _deps;
    QString _cfop = QStringLiteral("5000");
    std::optional<int> _cteNumber;
    std::optional<QString> _nfeKey;
    std::optional<QString> _cteKey;
    std::optional<QString> _printLink;
    // Who the key was issued by, for its printable copy.
    QString _cteEmitter;
    // The number of the sending under way, kept on the freight until its outcome is known.
    std::optional<core::fiscal::SendingNumber> _sending;
    std::optional<core::DriverModel> _driver;
    std::optional<core::CteArchive::CityCodes> _cityCodes;
    std::unique_ptr<core::CertificateManager> _certificateManager;
    InvoiceNumber _invoiceNumber;
    bool _loadingDriver = true;

    QStackedLayout *_stack = nullptr;
    QWidget *_spinnerPage = nullptr;
    QWidget *_framePage = nullptr;
    fiscal_dialogs::VerticalStepper *_stepper = nullptr;
    QPointer<QWidget> _certificateDialog;
};
