#pragma once

#include "app/modules/home/submodules/freight/widgets/cte_widgets/fiscal_dialog_parts.h"
#include "core/cte/fiscal_sending.h"
#include "core/mdfe/mdfe_archive.h"
#include "core/models/apps/driver_model.h"
#include "platform/firestore/references.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/freight_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

// The MDF-e of an interstate freight, issued in the driver's name after its
// CT-e: the insurance data and the sending, then the printable MDF-e.
class MdfeStepper : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString cteKey;
        core::FreightModel freight;
        core::CompanyModel company;
    };

    MdfeStepper(Inputs inputs, fiscal_dialogs::Dependencies deps, QWidget *parent = nullptr);

    static design::LayerHandle open(QWidget *context, Inputs inputs, fiscal_dialogs::Dependencies deps,
                                    std::function<void()> onClosed = {});

    int currentStep() const;
    const core::MdfeInsurance &insurance() const { return _insurance; }
    std::optional<int> mdfeNumber() const { return _mdfeNumber; }
    std::optional<int> mdfeCode() const { return _mdfeCode; }
    std::optional<QString> mdfeKey() const { return _mdfeKey; }
    std::optional<QString> printLink() const { return _printLink; }
    fiscal_dialogs::VerticalStepper *stepper() const { return _stepper; }
    // The freight's driver as this dialog loaded it, and the CT-e key it references.
    const std::optional<core::DriverModel> &driver() const { return _driver; }
    bool isLoading() const { return _loading; }
    QString cteKey() const { return _in.cteKey; }
    // Why the driver's vehicle or the freight's cargo cannot go in a manifest; nullopt when they can.
    static std::optional<QString> tableRefusal(const core::FreightModel &freight, const core::DriverModel &driver);

    void next();
    void back();

    // "Preencher dados da seguradora.", its "Enviar", and "Download aqui".
    void openInsurerDialog();
    QCoro::Task<void> send();
    QCoro::Task<void> download();

private:
    QCoro::Task<core::fiscal::SendingNumber> _incrementNMDFe();
    QCoro::Task<core::fiscal::SendingOutcome> sendMDFeArchive(core::MDFeArchive::CityCodes codes);
    void showOutcome(const core::fiscal::SendingOutcome &outcome, const core::fiscal::SendingNumber &number,
                     const QString &emitter);
    QCoro::Task<QString> _catchMDFePdfDownload();
    void _getDownloadPdf();
    QCoro::Task<void> load();
    void refresh();
    QWidget *stepContent(int step);

    Inputs _in;
    fiscal_dialogs::Dependencies _deps;
    core::MdfeInsurance _insurance;
    std::optional<int> _mdfeNumber;
    std::optional<int> _mdfeCode;
    std::optional<QString> _mdfeKey;
    std::optional<QString> _printLink;
    QString _mdfeEmitter;
    // The number and code of the sending under way, kept on the freight until its outcome is known.
    std::optional<core::fiscal::SendingNumber> _sending;
    std::optional<core::DriverModel> _driver;
    bool _loading = true;
    fiscal_dialogs::VerticalStepper *_stepper = nullptr;
};
