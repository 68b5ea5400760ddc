#include "core/cte/document_numbering.h"

#include "core/database/references.h"
#include "core/mdfe/num_generator.h"
#include "platform/errors.h"
#include "platform/firestore/firestore.h"

#include <chrono>

namespace core::fiscal {

using platform::firestore::Document;
using platform::firestore::Transaction;
using platform::firestore::ValueMap;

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

QCoro::Task<ValueMap> takeNumber(const platform::firestore::Firestore &db, platform::firestore::CollectionReference collection,
                                 QString guardKey, NextNumber next) {
    ValueMap written;
    const platform::firestore::Firestore::TransactionBody body = [&](Transaction &tx) -> QCoro::Task<void> {
        // Every document (a plain collection read stops at 1024).
        const QList<Document> documents = co_await collection.query().get();
        ValueMap fields = next(documents);
        if (!documents.isEmpty()) {
            const Document *guard = nullptr;
            for (const Document &doc : documents)
                if (!guard || doc[guardKey].toInteger() > (*guard)[guardKey].toInteger()) guard = &doc;
            const Document seen = co_await tx.get(collection.document(guard->id));
            // Someone took a number between the listing and this read: start again.
            if (seen.updateTimeMicros != guard->updateTimeMicros)
                throw platform::PlatformError(platform::ErrorKind::Aborted, QStringLiteral("numeração alterada durante a leitura"));
            tx.set(collection.document(guard->id), seen.fields);
        }
        // create, not set: an id taken in the same microsecond must not be overwritten.
        tx.create(collection.document(numberDocumentId(nowMicros())), fields);
        written = fields;
    };
    // Room for several issuers colliding in a row.
    co_await db.runTransaction(body, 10);
    co_return written;
}

QCoro::Task<int> takeNextCteNumber(const FiredartRefs &refs) {
    const NextNumber next = [](const QList<Document> &documents) {
        const qint64 number = documents.isEmpty() ? 1 : largestInteger(documents, QStringLiteral("nCT")) + 1;
        return ValueMap{{QStringLiteral("nCT"), number}, {QStringLiteral("chave CTE"), QStringLiteral("Chave CTE")}};
    };
    const ValueMap fields = co_await takeNumber(refs.db(), refs.cteRef, QStringLiteral("nCT"), next);
    co_return int(fields.value(QStringLiteral("nCT")).toInteger());
}

QCoro::Task<MdfeNumber> takeNextMdfeNumber(const FiredartRefs &refs) {
    const NextNumber next = [](const QList<Document> &documents) {
        if (documents.isEmpty())
            return ValueMap{{QStringLiteral("cMDFe"), qint64(generateNumber())}, {QStringLiteral("nMDFe"), qint64(1)}};
        // The two maxima may come from different documents.
        const qint64 number = largestInteger(documents, QStringLiteral("nMDFe")) + 1;
        const qint64 code = largestInteger(documents, QStringLiteral("cMDFe")) + 1;
        return ValueMap{{QStringLiteral("cMDFe"), code}, {QStringLiteral("nMDFe"), number},
                        {QStringLiteral("chave MDFe"), QStringLiteral("Chave MDFe")}};
    };
    const ValueMap fields = co_await takeNumber(refs.db(), refs.mdfeRef, QStringLiteral("nMDFe"), next);
    co_return MdfeNumber{int(fields.value(QStringLiteral("nMDFe")).toInteger()), int(fields.value(QStringLiteral("cMDFe")).toInteger())};
}

} // namespace core::fiscal
