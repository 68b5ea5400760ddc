/*
 * Implements the complaint store over one shared collection. Reads query it by company or freight
 * and map each document through ComplaintModel::fromDocument. Creation writes under an id built
 * from the freight, the reason and a count, so two screens with the same view cannot both store
 * it. Resolution updates only the resolvido step inside a transaction. When the injected clock is
 * set, it supplies the dates this class writes.
 */
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"

#include "platform/errors.h"
#include "platform/firestore/firestore.h"

#include <optional>

using core::ComplaintModel;
using core::ComplaintStatusItemModel;
using platform::firestore::Document;
using platform::firestore::Transaction;
using platform::firestore::Value;

namespace {

// Message of the NotFoundError raised when a complaint to resolve is missing.
const QString kComplaintGone = QStringLiteral("Esta reclamação não existe mais.");

QList<ComplaintModel> complaintsFrom(const QList<Document> &docs) {
    QList<ComplaintModel> list;
    list.reserve(docs.size());
    for (const Document &d : docs) list.append(ComplaintModel::fromDocument(d));
    return list;
}

} // namespace

ComplaintsRepository::ComplaintsRepository(FiredartRefs refs, Clock clock)
    : _refs(std::move(refs)), _clock(std::move(clock)) {}

// An empty clock falls back to the current local time.
QDateTime ComplaintsRepository::now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

QCoro::Task<QList<ComplaintModel>> ComplaintsRepository::getComplaints(QString companyId) {
    const auto query = _refs.complaintsRef.whereEqualTo(QStringLiteral("id_empresa"), companyId);
    const QList<Document> docs = co_await query.get();
    co_return complaintsFrom(docs);
}

QCoro::Task<QList<ComplaintModel>> ComplaintsRepository::getFreightComplaints(QString freightId) {
    const auto query = _refs.complaintsRef.whereEqualTo(QStringLiteral("id_frete"), freightId);
    const QList<Document> docs = co_await query.get();
    co_return complaintsFrom(docs);
}

// Reads every complaint of the company, then drops the resolved ones locally.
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

// Example: freight "F1", reason "Atraso", earlierOfReason 1 gives "F1_atraso_2". A reason with no
// letters or digits leaves the key empty, giving "F1__2".
QString ComplaintsRepository::complaintIdFor(const QString &freightId, const QString &reason, int earlierOfReason) {
    // The reason's letters without accents: "Problemas técnicos" gives "problemastecnicos".
    QString key;
    // NFD splits an accented letter into its base letter and a combining mark. The mark is then
    // dropped along with spaces and every other character outside a-z and 0-9.
    for (const QChar c : reason.normalized(QString::NormalizationForm_D).toLower())
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) key += c;
    return freightId + QLatin1Char('_') + key + QLatin1Char('_') + QString::number(earlierOfReason + 1);
}

const QString ComplaintsRepository::kSameReasonOpen = QStringLiteral("Já existe uma reclamação deste tipo aberta para este frete!");

QCoro::Task<void> ComplaintsRepository::createComplaint(ComplaintModel complaint) {
    const auto collection = _refs.complaintsRef;
    // Without an id the store picks one through add, and no duplicate check is made.
    if (complaint.id.isEmpty()) {
        co_await collection.add(complaint.toMap());
        co_return;
    }
    const auto ref = collection.document(complaint.id);
    bool there = false;
    // create fails with AlreadyExists when the id is taken; every other error propagates.
    try {
        co_await ref.create(complaint.toMap());
    } catch (const platform::PlatformError &e) {
        if (e.kind() != platform::ErrorKind::AlreadyExists) throw;
        there = true;
    }
    if (there) {
        // Stored already: by this very complaint (its answer was lost), or
        // by another screen that opened one of the same reason first.
        const ComplaintModel stored = ComplaintModel::fromDocument(co_await ref.get());
        // The stored document counts as ours when company, reason, description and opening time
        // all match. Those are the fields a retried pending complaint keeps unchanged.
        const bool ours = stored.idEmpresa == complaint.idEmpresa && stored.motivo == complaint.motivo &&
                          stored.descricao == complaint.descricao && stored.abertoEm == complaint.abertoEm;
        if (!ours) throw platform::PlatformError(platform::ErrorKind::AlreadyExists, kSameReasonOpen);
    }
}

QCoro::Task<void> ComplaintsRepository::deleteComplaint(QString complaintId) {
    const auto ref = _refs.complaintsRef.document(complaintId);
    co_await ref.remove();
}

// The resolved step combines the fixed note with the clock's now. The transaction body captures
// its own copies of ref and the step.
QCoro::Task<void> ComplaintsRepository::resolveComplaint(QString complaintId) {
    const FiredartRefs refs = _refs;
    const auto ref = refs.complaintsRef.document(complaintId);
    const ComplaintStatusItemModel resolved{true, now(), QStringLiteral("resolvido_pela_empresa")};
    // Only the resolved step is written, so a change of the review desk made
    // in the meantime stays; a complaint deleted meanwhile is not recreated.
    auto body = [ref, resolved](Transaction &tx) -> QCoro::Task<void> {
        const std::optional<Document> stored = co_await tx.find(ref);
        // A missing document fails the transaction with NotFoundError, so nothing is written.
        if (!stored) throw platform::NotFoundError(kComplaintGone);
        // The dotted path updates only the nested resolvido step, leaving novo and emAnalise as
        // stored.
        tx.update(ref, {{QStringLiteral("status.resolvido"), Value(resolved.toMap())}});
    };
    co_await refs.db().runTransaction(body);
}
