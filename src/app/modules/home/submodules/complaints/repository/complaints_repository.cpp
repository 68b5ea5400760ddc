#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"

#include "core/utils/field_reader.h"
#include "platform/errors.h"
#include "platform/firestore/firestore.h"

#include <optional>

using core::ComplaintModel;
using core::ComplaintStatusItemModel;
using platform::firestore::Document;
using platform::firestore::Transaction;
using platform::firestore::Value;

namespace {

const QString kComplaintGone = QStringLiteral("Esta reclamação não existe mais.");

} // namespace

ComplaintsRepository::ComplaintsRepository(FiredartRefs refs, Clock clock)
    : _refs(std::move(refs)), _clock(std::move(clock)) {}

QDateTime ComplaintsRepository::now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

QCoro::Task<QList<ComplaintModel>> ComplaintsRepository::getComplaints(QString companyId) {
    const auto query = _refs.complaintsRef.whereEqualTo(QStringLiteral("id_empresa"), companyId);
    const QList<Document> docs = co_await query.get();
    co_return core::fields::readEach<ComplaintModel>(docs);
}

QCoro::Task<QList<ComplaintModel>> ComplaintsRepository::getFreightComplaints(QString freightId) {
    const auto query = _refs.complaintsRef.whereEqualTo(QStringLiteral("id_frete"), freightId);
    const QList<Document> docs = co_await query.get();
    co_return core::fields::readEach<ComplaintModel>(docs);
}

QCoro::Task<QList<ComplaintModel>> ComplaintsRepository::getOpenComplaints(QString companyId) {
    QList<ComplaintModel> all = co_await getComplaints(companyId);
    all.removeIf([](const ComplaintModel &c) { return isResolved(c); });
    co_return all;
}

QCoro::Task<ComplaintModel> ComplaintsRepository::getComplaint(QString complaintId) {
    const auto ref = _refs.complaintsRef.document(complaintId);
    const Document doc = co_await ref.get();
    co_return ComplaintModel::fromDocument(doc);
}

QCoro::Task<void> ComplaintsRepository::createComplaint(ComplaintModel complaint) {
    const auto collection = _refs.complaintsRef;
    co_await collection.add(complaint.toMap());
}

QCoro::Task<void> ComplaintsRepository::deleteComplaint(QString complaintId) {
    const auto ref = _refs.complaintsRef.document(complaintId);
    co_await ref.remove();
}

QCoro::Task<void> ComplaintsRepository::resolveComplaint(QString complaintId) {
    const FiredartRefs refs = _refs;
    const auto ref = refs.complaintsRef.document(complaintId);
    const ComplaintStatusItemModel resolved{true, now(), QStringLiteral("resolvido_pela_empresa")};
    // Only the resolved step is written, so a change of the review desk made
    // in the meantime stays; a complaint deleted meanwhile is not recreated.
    auto body = [ref, resolved](Transaction &tx) -> QCoro::Task<void> {
        const std::optional<Document> stored = co_await tx.find(ref);
        if (!stored) throw platform::NotFoundError(kComplaintGone);
        tx.update(ref, {{QStringLiteral("status.resolvido"), Value(resolved.toMap())}});
    };
    co_await refs.db().runTransaction(body);
}
