/*
 * Keeps, per freight and document kind, a Firestore record of the pending sending number and the
 * last authorised document, and moves keys that an earlier version stored on the shared numbering
 * documents onto that record. Every write first reads the record and then writes with a
 * precondition (still absent, or unchanged since the read), retrying while lostTheRace accepts the
 * failure. numberForSending keeps a number as pending before a sending, recordAuthorised or
 * recordRefused clears it once the outcome is known, and findIssued reads the record before
 * falling back on the legacy keys.
 */
#include "core/cte/issued_documents.h"

#include "core/cte/document_numbering.h"
#include "core/cte/fiscal_reply.h"
#include "core/cte/fiscal_text.h"
#include "core/cte/rest_client.h"
#include "core/database/references.h"
#include "core/mdfe/rest_mdfe.h"
#include "platform/errors.h"
#include "platform/firestore/firestore.h"
#include "platform/http/redaction.h"

#include <QDebug>
#include <algorithm>

namespace core::fiscal {

using platform::firestore::Document;
using platform::firestore::DocumentReference;
using platform::firestore::Precondition;
using platform::firestore::Value;
using platform::firestore::ValueMap;

namespace {

const QString kPending = QStringLiteral("pendente");
const QString kIssued = QStringLiteral("emitido");
const QString kNumber = QStringLiteral("numero");
const QString kCode = QStringLiteral("codigo");
const QString kEmitter = QStringLiteral("cnpj_emitente");
const QString kAccessKey = QStringLiteral("chave_acesso");
// The keys an earlier version wrote on the shared number documents.
const QString kLegacyFreight = QStringLiteral("id_frete");
const QString kLegacyEmitter = QStringLiteral("cnpj_emitente");
const QString kLegacyKey = QStringLiteral("chave_acesso");

// Room for a few windows writing the same freight's record at once.
constexpr int kRecordAttempts = 8;

// A text value, or "" for anything else (an earlier version's keys are optional).
QString textOf(const Value &v) { return v.isString() ? v.toString() : QString(); }

// A pending entry needs an integer number; a missing or non-integer code reads as 0.
std::optional<SendingNumber> pendingFrom(const Value &v) {
    if (!v.isMap() || !v[kNumber].isInteger()) return std::nullopt;
    return SendingNumber{v[kNumber].toInteger(), v[kCode].isInteger() ? v[kCode].toInteger() : 0, textOf(v[kEmitter])};
}

// An issued entry exists only when the key text is not empty; a missing number reads as 0.
std::optional<IssuedDocument> issuedFrom(const Value &v) {
    if (!v.isMap() || textOf(v[kAccessKey]).isEmpty()) return std::nullopt;
    return IssuedDocument{textOf(v[kAccessKey]), textOf(v[kEmitter]), v[kNumber].isInteger() ? v[kNumber].toInteger() : 0};
}

FreightDocuments documentsFrom(const Document &doc) {
    return {pendingFrom(doc[kPending]), issuedFrom(doc[kIssued])};
}

ValueMap fieldsOf(const FreightDocuments &d) {
    ValueMap fields;
    if (d.pending) {
        ValueMap p{{kNumber, d.pending->number}, {kEmitter, d.pending->emitterCnpj}};
        // Code 0 is left out, so a CT-e's pending entry carries only number and emitter, and
        // pendingFrom reads the absence back as 0.
        if (d.pending->code != 0) p.insert(kCode, d.pending->code);
        fields.insert(kPending, p);
    }
    if (d.issued)
        fields.insert(kIssued, ValueMap{{kNumber, d.issued->number}, {kEmitter, d.issued->emitterCnpj},
                                        {kAccessKey, d.issued->accessKey}});
    fields.insert(QStringLiteral("atualizado_em"), QDateTime::currentDateTimeUtc());
    return fields;
}

struct Stored {
    FreightDocuments documents;
    Precondition unchanged; // the record as read: still absent, or not written since
};

QCoro::Task<Stored> readStored(DocumentReference ref) {
    const std::optional<Document> doc = co_await ref.find();
    // A missing record reads as empty and may only be created, so two first writers cannot both
    // succeed.
    if (!doc) co_return Stored{{}, Precondition::mustNotExist()};
    co_return Stored{documentsFrom(*doc), Precondition::updatedAt(*doc)};
}

// Reads the record, lets change() edit it and writes it back unless another
// writer came in between, in which case it reads again.
QCoro::Task<void> changeRecord(DocumentReference ref, std::function<void(FreightDocuments &)> change) {
    // change() runs again on each fresh read, so it must work from the state it is given and not
    // from an earlier attempt.
    for (int attempt = 1;; ++attempt) {
        Stored stored = co_await readStored(ref);
        change(stored.documents);
        const ValueMap fields = fieldsOf(stored.documents);
        try {
            co_await ref.set(fields, stored.unchanged);
            co_return;
        } catch (const platform::PlatformError &e) {
            // Errors other than a lost race reach the caller, and so does a lost race on the
            // eighth attempt.
            if (!lostTheRace(e) || attempt >= kRecordAttempts) throw;
        }
    }
}

QCoro::Task<bool> confirmedAt(DocumentKind kind, QString key, QString emitter) {
    try {
        const QString filter = QStringLiteral("chave=") + key;
        QString reply;
        if (kind == DocumentKind::Cte) reply = co_await RestClient().lookUpCte(emitter, filter);
        else reply = co_await RestMDFE().lookUpMdfe(emitter, filter);
        // The key counts as confirmed only when the key that authorisedInLookUp pulls from the
        // reply equals the asked key. Any exception, including a service failure, is logged
        // redacted and counts as not confirmed.
        co_return authorisedInLookUp(reply) == key;
    } catch (const std::exception &e) {
        qDebug().noquote() << "fiscal: a stored key could not be confirmed:" << platform::redactText(QString::fromUtf8(e.what()));
        co_return false;
    }
}

} // namespace

DocumentReference freightDocumentsRef(const FiredartRefs &refs, DocumentKind kind, const QString &freightId) {
    return refs.freightsRef.document(freightId)
        .collection(QStringLiteral("documentos_fiscais"))
        .document(kind == DocumentKind::Cte ? QStringLiteral("cte") : QStringLiteral("mdfe"));
}

QCoro::Task<FreightDocuments> readFreightDocuments(FiredartRefs refs, DocumentKind kind, QString freightId) {
    const Stored stored = co_await readStored(freightDocumentsRef(refs, kind, freightId));
    co_return stored.documents;
}

QCoro::Task<SendingNumber> numberForSending(FiredartRefs refs, DocumentKind kind, QString freightId,
                                            QString emitterCnpj) {
    const DocumentReference ref = freightDocumentsRef(refs, kind, freightId);
    for (int attempt = 1;; ++attempt) {
        Stored stored = co_await readStored(ref);
        // A pending number of the same emitter is returned unchanged, so a resend reuses it. A
        // number kept for another emitter is replaced by a fresh one.
        if (stored.documents.pending && stored.documents.pending->emitterCnpj == emitterCnpj)
            co_return *stored.documents.pending;
        SendingNumber taken{0, 0, emitterCnpj};
        if (kind == DocumentKind::Cte) {
            // Only an MDF-e number comes with a code (cMDFe); a CT-e's code stays 0.
            taken.number = (co_await takeNextCteNumber(refs)).number;
        } else {
            const MdfeNumber mdfe = co_await takeNextMdfeNumber(refs);
            taken.number = mdfe.number;
            taken.code = mdfe.code;
        }
        stored.documents.pending = taken;
        const ValueMap fields = fieldsOf(stored.documents);
        try {
            // The write fails if the record changed since the read. The number taken in that round
            // is then not kept here, and the next round reads whatever the other writer stored.
            co_await ref.set(fields, stored.unchanged);
            co_return taken;
        } catch (const platform::PlatformError &e) {
            // Another window kept a number first: the next round reads it.
            if (!lostTheRace(e) || attempt >= kRecordAttempts) throw;
        }
    }
}

QCoro::Task<void> recordAuthorised(FiredartRefs refs, DocumentKind kind, QString freightId, SendingNumber sent,
                                   QString accessKey) {
    // Named first: temporaries inside a co_await expression are not safe with every compiler.
    const DocumentReference ref = freightDocumentsRef(refs, kind, freightId);
    const std::function<void(FreightDocuments &)> change = [sent, accessKey](FreightDocuments &d) {
        // The pending entry is cleared only if it holds this sending's number, so a newer pending
        // number kept by another sending survives; issued is overwritten either way.
        if (d.pending && d.pending->number == sent.number) d.pending.reset();
        d.issued = IssuedDocument{accessKey, sent.emitterCnpj, sent.number};
    };
    co_await changeRecord(ref, change);
}

QCoro::Task<void> recordRefused(FiredartRefs refs, DocumentKind kind, QString freightId, SendingNumber sent) {
    const DocumentReference ref = freightDocumentsRef(refs, kind, freightId);
    const std::function<void(FreightDocuments &)> change = [sent](FreightDocuments &d) {
        // Uses the same number check as an authorised sending, and a refusal leaves any issued
        // document as it was.
        if (d.pending && d.pending->number == sent.number) d.pending.reset();
    };
    co_await changeRecord(ref, change);
}

bool keyNames(const QString &key, DocumentKind kind, const QString &emitterCnpj, qint64 number) {
    // cUF 2, AAMM 4, CNPJ 14, model 2, series 3, number 9, tpEmis 1, code 8, check digit 1.
    if (!isValidAccessKey(key) || emitterCnpj.size() != 14) return false;
    const QString model = kind == DocumentKind::Cte ? QStringLiteral("57") : QStringLiteral("58");
    // Positions follow the layout above: CNPJ at 6 to 19, model at 20 and 21, number at 25 to 33.
    // Number 12 matches "000000012", and a formatted CNPJ such as one with dots and a slash is
    // never 14 characters, so it never matches.
    return key.mid(6, 14) == emitterCnpj && key.mid(20, 2) == model && key.mid(25, 9).toLongLong() == number;
}

ServiceCheck serviceConfirms(DocumentKind kind) {
    return [kind](QString key, QString emitter) { return confirmedAt(kind, std::move(key), std::move(emitter)); };
}

QCoro::Task<std::optional<IssuedDocument>> findIssued(FiredartRefs refs, DocumentKind kind, QString freightId,
                                                      QString driverCnpj, ServiceCheck confirm,
                                                      std::function<bool()> wanted) {
    if (freightId.isEmpty()) co_return std::nullopt;
    const FreightDocuments own = co_await readFreightDocuments(refs, kind, freightId);
    // The freight's own record wins. When it has no issued document and wanted() says no, the
    // result is nullopt without reading further.
    if (own.issued || !wanted()) co_return own.issued;

    const bool cte = kind == DocumentKind::Cte;
    const QString numberKey = cte ? QStringLiteral("nCT") : QStringLiteral("nMDFe");
    const auto collection = cte ? refs.cteRef : refs.mdfeRef;
    // Legacy keys are found by the freight id written on the shared numbering documents, whose
    // number field is nCT or nMDFe.
    const QList<Document> legacy = co_await collection.whereEqualTo(kLegacyFreight, freightId).get();
    QList<IssuedDocument> candidates;
    for (const Document &doc : legacy) {
        const QString key = textOf(doc[kLegacyKey]);
        const QString emitter = textOf(doc[kLegacyEmitter]);
        if (key.isEmpty() || !doc[numberKey].isInteger()) continue;
        const qint64 number = doc[numberKey].toInteger();
        // An empty driverCnpj skips the emitter comparison, but the key layout check still
        // applies.
        if (!keyNames(key, kind, emitter, number) || (!driverCnpj.isEmpty() && emitter != driverCnpj)) {
            qDebug().noquote() << "fiscal: a stored key that names another document was ignored:" << doc.path;
            continue;
        }
        candidates.append({key, emitter, number});
    }
    // The highest-numbered candidate is asked about first, and the first confirmed one is
    // returned.
    std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) { return a.number > b.number; });
    for (const IssuedDocument &candidate : candidates) {
        // Without a confirm function no candidate is taken, and wanted() is asked again before
        // each service call.
        if (!confirm || !wanted()) break;
        const bool confirmed = co_await confirm(candidate.accessKey, candidate.emitterCnpj);
        if (!confirmed) continue;
        const SendingNumber sent{candidate.number, 0, candidate.emitterCnpj};
        // Once confirmed, the move is not cut short by wanted(): the record is written and every
        // legacy document found is wiped, not only the confirmed one.
        co_await recordAuthorised(refs, kind, freightId, sent, candidate.accessKey);
        // Kept with the freight now: the shared documents go back to numbers only.
        const ValueMap wiped{{kLegacyFreight, Value()}, {kLegacyEmitter, Value()}, {kLegacyKey, Value()}};
        for (const Document &doc : legacy) {
            try {
                co_await refs.db().document(doc.path).update(wiped);
            } catch (const std::exception &e) {
                qDebug().noquote() << "fiscal: a shared number document kept its freight:" << doc.path
                                   << platform::redactText(QString::fromUtf8(e.what()));
            }
        }
        co_return candidate;
    }
    co_return std::nullopt;
}

} // namespace core::fiscal
