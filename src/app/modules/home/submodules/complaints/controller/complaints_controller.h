#pragma once

#include "core/models/apps/complaint_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <memory>

class ComplaintsRepository;

// What the complaint screens and the progress cards ask about complaints;
// every call goes to the repository unchanged. No state of its own; every
// complaint written from any screen is announced, so each list showing
// complaints reads them again.
class ComplaintsController : public QObject {
    Q_OBJECT
public:
    explicit ComplaintsController(std::shared_ptr<ComplaintsRepository> repository);

    QCoro::Task<QList<core::ComplaintModel>> getComplaints(QString companyId);
    QCoro::Task<QList<core::ComplaintModel>> getFreightComplaints(QString freightId);
    QCoro::Task<QList<core::ComplaintModel>> getOpenComplaints(QString companyId);
    QCoro::Task<void> createComplaint(core::ComplaintModel complaint);
    QCoro::Task<void> deleteComplaint(QString complaintId);
    QCoro::Task<void> resolveComplaint(QString complaintId);

    // The repository's clock: "now" for the complaints the screens build.
    QDateTime now() const;
    ComplaintsRepository &repository() const { return *_repository; }

Q_SIGNALS:
    // A complaint was created, deleted or resolved.
    void complaintsChanged();

private:
    std::shared_ptr<ComplaintsRepository> _repository;
};
