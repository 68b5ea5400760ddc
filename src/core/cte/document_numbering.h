#pragma once

#include "platform/firestore/document.h"
#include "platform/firestore/references.h"

#include <functional>

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

class FiredartRefs;

namespace platform::firestore {
class Firestore;
}

namespace core::fiscal {

// The id of a number's document: local "yyyy-MM-dd HH:mm:ss.zzz", plus three
// digits of microseconds when these are not zero.
QString numberDocumentId(qint64 microsSinceEpoch);
qint64 nowMicros();

// The largest integer under key among the documents; DecodeError naming the
// document when one lacks it or holds another type. 0 for no documents.
qint64 largestInteger(const QList<platform::firestore::Document> &documents, const QString &key);

// Shared by the CT-e and MDF-e counters: reads the whole collection, lets
// next() build the new document's fields from it, and writes that document,
// all in one transaction. The holder of the largest number is rewritten
// unchanged inside the transaction, so two issuers that read the same
// largest number cannot both commit: the later one is aborted and retried.
using NextNumber = std::function<platform::firestore::ValueMap(const QList<platform::firestore::Document> &)>;
QCoro::Task<platform::firestore::ValueMap> takeNumber(const platform::firestore::Firestore &db,
                                                      platform::firestore::CollectionReference collection,
                                                      QString guardKey, NextNumber next);

// The next CT-e number, stored in "cte" before it is returned.
QCoro::Task<int> takeNextCteNumber(const FiredartRefs &refs);

struct MdfeNumber {
    int number = 0; // nMDFe
    int code = 0;   // cMDFe
};
// The next MDF-e number and code, stored in "mdfe" before they are returned.
QCoro::Task<MdfeNumber> takeNextMdfeNumber(const FiredartRefs &refs);

} // namespace core::fiscal
