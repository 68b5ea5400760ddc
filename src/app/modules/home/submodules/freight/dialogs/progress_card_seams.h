#pragma once

#include "core/models/apps/company_model.h"
#include "core/models/apps/complaint_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"

#include <QCoroTask>
#include <QList>
#include <functional>

class QWidget;

// The screens and lookups the progress cards reach but that are built
// elsewhere: the Pix payment, the CT-e and MDF-e dialogs, the complaint
// dialogs and the open-complaint lookup. Each one plugs itself in by setting
// its entry once (in the home module):
//
//   ProgressCardSeams::current().openPixPayment = [](QWidget *context, const core::FreightModel &f) { ... };
//
// An entry that is not set does nothing (the lookup finds nothing). Every
// dialog is opened as a layer over the freight-details dialog; a tap outside
// closes it without running its actions. onClosed runs once it closed.
// (The driver details go through FreightScreenSeams::driverDetails.)
struct ProgressCardSeams {
    using Closed = std::function<void()>;

    // The whole "Pagar com Pix" flow: re-reading the freight and the driver,
    // creating the order when needed and showing the payment dialog.
    std::function<void(QWidget *context, const core::FreightModel &freight)> openPixPayment;
    // StepperWidget; onCteKey receives the access key of an issued CT-e.
    std::function<void(QWidget *context, const core::FreightModel &freight, const core::CompanyModel &company,
                       const QString &driverId, std::function<void(QString)> onCteKey, Closed onClosed)>
        openCteDialog;
    // MdfeStepper; cteKey is "" when no CT-e was issued from the card.
    std::function<void(QWidget *context, const QString &cteKey, const core::FreightModel &freight,
                       const core::CompanyModel &company, Closed onClosed)>
        openMdfeDialog;
    // NewComplaintDialog. Once the complaint is saved the dialog closes its
    // saving indicator and itself, then calls onCreated.
    std::function<void(QWidget *context, const core::FreightModel &freight, std::function<void()> onCreated)>
        openNewComplaint;
    // ComplaintDetailsDialog over the complaints, with the chat button shown
    // when showChat; onChat opens the chat with the driver.
    std::function<void(QWidget *context, const QList<core::ComplaintModel> &complaints, const core::DriverModel &driver,
                       bool showChat, std::function<void()> onChat, Closed onClosed)>
        openComplaintDetails;
    // The freight's complaints whose "resolvido" step is not done.
    std::function<QCoro::Task<QList<core::ComplaintModel>>(QString freightId)> findOpenComplaints;

    static ProgressCardSeams &current();
};
