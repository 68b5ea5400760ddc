#pragma once

#include "platform/firestore/document.h"
#include "platform/firestore/references.h"

#include <optional>

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include "core/database/references.h"

namespace platform {
class PlatformError;
}
namespace platform::firestore {
class Firestore;
}

namespace core::fiscal {

// The id of a number's document: local "yyyy-MM-dd HH:mm:ss.zzz", plus three
// digits of microseconds when these are not zero.
QString numberDocumentId(qint64 microsSinceEpoch);
qint64 nowMicros();

// Whether a write was refused because another writer came first (a create
// or update precondition, an aborted transaction): the caller reads again.
bool lostTheRace(const platform::PlatformError &e);

// Who a number is taken for, and what becomes of it, is kept with the
// company's own freight (issued_documents.h): the shared collections hold
// numbers only, so no issuer reads or plants another's document.

// The largest integer under key in the collection: one ordered, limit-1
// query, whatever the collection's size. nullopt when no document holds the
// key; DecodeError naming the document when the largest value is not an
// integer (the service orders texts after numbers).
QCoro::Task<std::optional<qint64>> largestStored(platform::firestore::CollectionReference collection, QString key);

struct CteNumber {
    int number = 0; // nCT
};
// The next CT-e number, stored in "cte" before it is returned.
QCoro::Task<CteNumber> takeNextCteNumber(FiredartRefs refs);

struct MdfeNumber {
    int number = 0; // nMDFe
    int code = 0;   // cMDFe
};
// The next MDF-e number and code, stored in "mdfe" before they are returned.
QCoro::Task<MdfeNumber> takeNextMdfeNumber(FiredartRefs refs);

} // namespace core::fiscal
