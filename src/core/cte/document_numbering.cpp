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

const QString kMarkerNumber = QStringLiteral("numero");
const QString kMarkerCode = QStringLiteral("codigo");

// Room for several issuers colliding in a row.
constexpr int kAttempts = 25;

std::optional<qint64> larger(std::optional<qint64> a, std::optional<qint64> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

// One number's document and its marker markers/<number>, committed together
// with create preconditions: the server refuses the second issuer of a
// number (or of a document id taken in the same microsecond), which then
// reads again. The markers outlive the number documents, so a removed
// document never hands its number out twice.
QCoro::Task<void> commitNumber(const platform::firestore::Firestore &db, CollectionReference collection,
                               CollectionReference markers, qint64 number, ValueMap fields, ValueMap marker) {
    const DocumentReference document = collection.document(numberDocumentId(nowMicros()));
    marker.insert(kMarkerNumber, number);
    QList<Write> writes;
    writes.append(Write::create(markers.document(QString::number(number)), marker));
    writes.append(Write::create(document, fields));
    co_await db.commit(std::move(writes));
}

CollectionReference cteMarkers(const FiredartRefs &refs) { return refs.db().collection(QStringLiteral("numeracao_cte")); }
CollectionReference mdfeMarkers(const FiredartRefs &refs) { return refs.db().collection(QStringLiteral("numeracao_mdfe")); }

} // namespace

bool lostTheRace(const platform::PlatformError &e) {
    using platform::ErrorKind;
    return e.kind() == ErrorKind::AlreadyExists || e.kind() == ErrorKind::PreconditionFailed ||
           e.kind() == ErrorKind::Aborted;
}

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

QCoro::Task<std::optional<qint64>> largestStored(CollectionReference collection, QString key) {
    // Only the number: an earlier version's document may hold another company's key, which is not ours to read.
    const QStringList only{key};
    const QList<Document> top = co_await collection.orderBy(key, true).limit(1).select(only).get();
    if (top.isEmpty()) co_return std::nullopt;
    const auto value = top.first()[key];
    if (!value.isInteger()) throw platform::DecodeError(QStringLiteral("%1.%2").arg(top.first().path, key));
    co_return value.toInteger();
}

QCoro::Task<CteNumber> takeNextCteNumber(FiredartRefs refs) {
    const CollectionReference markers = cteMarkers(refs);
    for (int attempt = 1;; ++attempt) {
        const std::optional<qint64> stored = co_await largestStored(refs.cteRef, QStringLiteral("nCT"));
        const std::optional<qint64> marked = co_await largestStored(markers, kMarkerNumber);
        const qint64 number = larger(stored, marked).value_or(0) + 1;
        const ValueMap fields{{QStringLiteral("nCT"), number}, {QStringLiteral("chave CTE"), QStringLiteral("Chave CTE")}};
        try {
            co_await commitNumber(refs.db(), refs.cteRef, markers, number, fields, ValueMap());
            co_return CteNumber{int(number)};
        } catch (const platform::PlatformError &e) {
            if (!lostTheRace(e) || attempt >= kAttempts) throw;
        }
    }
}

QCoro::Task<MdfeNumber> takeNextMdfeNumber(FiredartRefs refs) {
    const CollectionReference markers = mdfeMarkers(refs);
    for (int attempt = 1;; ++attempt) {
        // The number and the code are two maxima, possibly of different documents.
        const std::optional<qint64> storedNumber = co_await largestStored(refs.mdfeRef, QStringLiteral("nMDFe"));
        const std::optional<qint64> markedNumber = co_await largestStored(markers, kMarkerNumber);
        const std::optional<qint64> storedCode = co_await largestStored(refs.mdfeRef, QStringLiteral("cMDFe"));
        const std::optional<qint64> markedCode = co_await largestStored(markers, kMarkerCode);
        const std::optional<qint64> number = larger(storedNumber, markedNumber);
        const std::optional<qint64> code = larger(storedCode, markedCode);
        const qint64 next = number.value_or(0) + 1;
        const qint64 nextCode = code ? *code + 1 : qint64(generateNumber());
        ValueMap fields{{QStringLiteral("cMDFe"), nextCode}, {QStringLiteral("nMDFe"), next}};
        // The very first document of the collection goes without it.
        if (number) fields.insert(QStringLiteral("chave MDFe"), QStringLiteral("Chave MDFe"));
        try {
            const ValueMap marker{{kMarkerCode, nextCode}};
            co_await commitNumber(refs.db(), refs.mdfeRef, markers, next, fields, marker);
            co_return MdfeNumber{int(next), int(nextCode)};
        } catch (const platform::PlatformError &e) {
            if (!lostTheRace(e) || attempt >= kAttempts) throw;
        }
    }
}

} // namespace core::fiscal
