#include "core/cte/document_numbering.h"

#include "core/database/references.h"
#include "core/mdfe/num_generator.h"
#include "platform/errors.h"
#include "platform/firestore/firestore.h"

#include <chrono>

namespace core::fiscal {

using platform::firestore::CollectionReference;
using platform::firestore::Document;
using platform::firestore::DocumentReference;
using platform::firestore::ValueMap;
using platform::firestore::Write;

namespace {

const QString kFreightKey = QStringLiteral("id_frete");
const QString kEmitterKey = QStringLiteral("cnpj_emitente");
const QString kAccessKey = QStringLiteral("chave_acesso");

// Room for several issuers colliding in a row.
constexpr int kAttempts = 25;

bool lostTheRace(const platform::PlatformError &e) {
    using platform::ErrorKind;
    return e.kind() == ErrorKind::AlreadyExists || e.kind() == ErrorKind::PreconditionFailed ||
           e.kind() == ErrorKind::Aborted;
}

void addIssue(ValueMap &fields, const IssueFor &issue) {
    if (!issue.freightId.isEmpty()) fields.insert(kFreightKey, issue.freightId);
    if (!issue.emitterCnpj.isEmpty()) fields.insert(kEmitterKey, issue.emitterCnpj);
}

QString textOf(const Document &doc, const QString &key) {
    const auto value = doc[key];
    return value.isString() ? value.toString() : QString();
}

QCoro::Task<std::optional<IssuedDocument>> findIssued(CollectionReference collection, QString numberKey, QString freightId) {
    if (freightId.isEmpty()) co_return std::nullopt;
    const QList<Document> documents = co_await collection.whereEqualTo(kFreightKey, freightId).get();
    std::optional<IssuedDocument> last;
    for (const Document &doc : documents) {
        const QString key = textOf(doc, kAccessKey);
        if (key.isEmpty() || !doc[numberKey].isInteger()) continue;
        const qint64 number = doc[numberKey].toInteger();
        if (last && last->number >= number) continue;
        last = IssuedDocument{key, textOf(doc, kEmitterKey), number};
    }
    co_return last;
}

} // namespace

QString numberDocumentId(qint64 microsSinceEpoch) {
    const qint64 millis = microsSinceEpoch / 1000;
    const int micros = int(microsSinceEpoch % 1000);
    QString id = QDateTime::fromMSecsSinceEpoch(millis).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (micros != 0) id += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return id;
}

qint64 nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 largestInteger(const QList<Document> &documents, const QString &key) {
    qint64 largest = 0;
    bool first = true;
    for (const Document &doc : documents) {
        const auto value = doc[key];
        if (!value.isInteger()) throw platform::DecodeError(QStringLiteral("%1.%2").arg(doc.path, key));
        if (first || value.toInteger() > largest) largest = value.toInteger();
        first = false;
    }
    return largest;
}

QCoro::Task<TakenNumber> takeNumber(const platform::firestore::Firestore &db, CollectionReference collection,
                                    CollectionReference markers, QString numberKey, NextNumber next) {
    for (int attempt = 1;; ++attempt) {
        // Every document (a plain collection read stops at 1024).
        const QList<Document> documents = co_await collection.query().get();
        const ValueMap fields = next(documents);
        const qint64 number = fields.value(numberKey).toInteger();
        const DocumentReference document = collection.document(numberDocumentId(nowMicros()));
        ValueMap marker;
        marker.insert(QStringLiteral("numero"), number);
        marker.insert(QStringLiteral("documento"), document.id());
        // create, not set: both fail when the number (or the id, taken in the same microsecond) is there.
        QList<Write> writes;
        writes.append(Write::create(markers.document(QString::number(number)), marker));
        writes.append(Write::create(document, fields));
        try {
            co_await db.commit(std::move(writes));
            co_return TakenNumber{fields, document};
        } catch (const platform::PlatformError &e) {
            if (!lostTheRace(e) || attempt >= kAttempts) throw;
        }
    }
}

QCoro::Task<CteNumber> takeNextCteNumber(const FiredartRefs &refs, IssueFor issue) {
    const NextNumber next = [issue](const QList<Document> &documents) {
        const qint64 number = documents.isEmpty() ? 1 : largestInteger(documents, QStringLiteral("nCT")) + 1;
        ValueMap fields{{QStringLiteral("nCT"), number}, {QStringLiteral("chave CTE"), QStringLiteral("Chave CTE")}};
        addIssue(fields, issue);
        return fields;
    };
    const TakenNumber taken = co_await takeNumber(refs.db(), refs.cteRef, refs.db().collection(QStringLiteral("numeracao_cte")),
                                                  QStringLiteral("nCT"), next);
    co_return CteNumber{int(taken.fields.value(QStringLiteral("nCT")).toInteger()), taken.document};
}

QCoro::Task<MdfeNumber> takeNextMdfeNumber(const FiredartRefs &refs, IssueFor issue) {
    const NextNumber next = [issue](const QList<Document> &documents) {
        ValueMap fields;
        if (documents.isEmpty()) {
            fields = ValueMap{{QStringLiteral("cMDFe"), qint64(generateNumber())}, {QStringLiteral("nMDFe"), qint64(1)}};
        } else {
            // The two maxima may come from different documents.
            const qint64 number = largestInteger(documents, QStringLiteral("nMDFe")) + 1;
            const qint64 code = largestInteger(documents, QStringLiteral("cMDFe")) + 1;
            fields = ValueMap{{QStringLiteral("cMDFe"), code}, {QStringLiteral("nMDFe"), number},
                              {QStringLiteral("chave MDFe"), QStringLiteral("Chave MDFe")}};
        }
        addIssue(fields, issue);
        return fields;
    };
    const TakenNumber taken = co_await takeNumber(refs.db(), refs.mdfeRef,
                                                  refs.db().collection(QStringLiteral("numeracao_mdfe")),
                                                  QStringLiteral("nMDFe"), next);
    co_return MdfeNumber{int(taken.fields.value(QStringLiteral("nMDFe")).toInteger()),
                         int(taken.fields.value(QStringLiteral("cMDFe")).toInteger()), taken.document};
}

QCoro::Task<void> recordIssuedKey(DocumentReference numberDocument, QString accessKey) {
    ValueMap fields;
    fields.insert(kAccessKey, accessKey);
    co_await numberDocument.update(std::move(fields));
}

QCoro::Task<std::optional<IssuedDocument>> findIssuedCte(const FiredartRefs &refs, QString freightId) {
    co_return co_await findIssued(refs.cteRef, QStringLiteral("nCT"), std::move(freightId));
}

QCoro::Task<std::optional<IssuedDocument>> findIssuedMdfe(const FiredartRefs &refs, QString freightId) {
    co_return co_await findIssued(refs.mdfeRef, QStringLiteral("nMDFe"), std::move(freightId));
}

} // namespace core::fiscal
