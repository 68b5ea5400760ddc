#pragma once

#include "core/database/references.h"
#include "core/models/apps/complaint_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <functional>

// The platform's complaints about freights: one collection for every company
// ("administrativo" / "drovana" / "reclamacoes"). The drivers' application
// writes there too. Nothing is caught: a failed read or write, or a document
// that does not read as a complaint, reaches the caller.
class ComplaintsRepository {
public:
    using Clock = std::function<QDateTime()>;

    // clock gives "now" for the dates this repository writes (local time by default).
    explicit ComplaintsRepository(FiredartRefs refs, Clock clock = {});

    QCoro::Task<QList<core::ComplaintModel>> getComplaints(QString companyId);
    QCoro::Task<QList<core::ComplaintModel>> getFreightComplaints(QString freightId);
    // The company's complaints whose "resolvido" step is not done.
    QCoro::Task<QList<core::ComplaintModel>> getOpenComplaints(QString companyId);
    QCoro::Task<core::ComplaintModel> getComplaint(QString complaintId);
    // Creates the complaint under its id (complaintIdFor), or under a new
    // one when it has none. A complaint already stored under that id is this
    // one when it matches it (a retry after a lost answer: success), else
    // another screen's of the same reason: AlreadyExists with kSameReasonOpen.
    QCoro::Task<void> createComplaint(core::ComplaintModel complaint);
    // The id of the company's next complaint of a reason on a freight:
    // earlierOfReason is how many complaints of that reason the freight has
    // (all resolved, or the new one is refused). Two screens that read the
    // same complaints choose the same id, so only one of them can store it.
    static QString complaintIdFor(const QString &freightId, const QString &reason, int earlierOfReason);
    static const QString kSameReasonOpen;
    QCoro::Task<void> deleteComplaint(QString complaintId);
    // Marks the complaint resolved by the company, writing only its
    // "resolvido" step in a transaction: the other steps stay as the review
    // desk left them. A complaint that no longer exists fails with
    // NotFoundError "Esta reclamação não existe mais." and is not recreated.
    QCoro::Task<void> resolveComplaint(QString complaintId);

    QDateTime now() const;

private:
    FiredartRefs _refs;
    Clock _clock;
};

// A complaint counts as resolved once its "resolvido" step is done.
inline bool isResolved(const core::ComplaintModel &c) { return c.status.resolvido.situacao; }
