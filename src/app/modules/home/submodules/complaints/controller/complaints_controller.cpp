/*
 * Forwards each query to the repository. For writes, it emits complaintsChanged once the write has
 * finished, so listeners read again.
 */
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"

#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "platform/errors.h"

#include <QPointer>

using core::ComplaintModel;

ComplaintsController::ComplaintsController(std::shared_ptr<ComplaintsRepository> repository)
    : _repository(std::move(repository)) {}

QCoro::Task<QList<ComplaintModel>> ComplaintsController::getComplaints(QString companyId) {
    // Reads emit nothing; nothing is changed or cached here.
    co_return co_await _repository->getComplaints(std::move(companyId));
}
QCoro::Task<QList<ComplaintModel>> ComplaintsController::getFreightComplaints(QString freightId) {
    co_return co_await _repository->getFreightComplaints(std::move(freightId));
}
QCoro::Task<QList<ComplaintModel>> ComplaintsController::getOpenComplaints(QString companyId) {
    co_return co_await _repository->getOpenComplaints(std::move(companyId));
}
QCoro::Task<void> ComplaintsController::createComplaint(ComplaintModel complaint) {
    // The controller may be destroyed while the write is awaited; the pointer then turns null and
    // the signal is skipped.
    QPointer<ComplaintsController> self(this);
    // A failed write throws past the emit, so no change is announced.
    co_await _repository->createComplaint(std::move(complaint));
    if (self) Q_EMIT self->complaintsChanged();
}
QCoro::Task<void> ComplaintsController::deleteComplaint(QString complaintId) {
    QPointer<ComplaintsController> self(this);
    co_await _repository->deleteComplaint(std::move(complaintId));
    if (self) Q_EMIT self->complaintsChanged();
}
QCoro::Task<void> ComplaintsController::resolveComplaint(QString complaintId) {
    QPointer<ComplaintsController> self(this);
    try {
        // Only NotFoundError gets the extra announcement; any other failure propagates with no
        // signal.
        co_await _repository->resolveComplaint(std::move(complaintId));
    } catch (const platform::NotFoundError &) {
        // Deleted elsewhere: the lists still showing it read again.
        if (self) Q_EMIT self->complaintsChanged();
        // Rethrown after the announcement, so the caller still sees the failure.
        throw;
    }
    if (self) Q_EMIT self->complaintsChanged();
}
QDateTime ComplaintsController::now() const { return _repository->now(); }
