#pragma once

#include "platform/firestore/document.h"
#include "platform/firestore/references.h"

#include <functional>
#include <optional>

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

// Who a number is taken for; written on the number's document so that the
// issued document can be found again from its freight.
struct IssueFor {
    QString freightId;
    QString emitterCnpj; // digits
};

// A number taken: its document's fields and where they were written.
struct TakenNumber {
    platform::firestore::ValueMap fields;
    platform::firestore::DocumentReference document;
};

// Shared by the CT-e and MDF-e counters: lists the collection, lets next()
// build the new document's fields from it, and commits that document together
// with a marker markers/<number> that must not exist yet. The server refuses
// the second marker of a number, so of two issuers that read the same largest
// number only one commits; the other lists again.
using NextNumber = std::function<platform::firestore::ValueMap(const QList<platform::firestore::Document> &)>;
QCoro::Task<TakenNumber> takeNumber(const platform::firestore::Firestore &db,
                                    platform::firestore::CollectionReference collection,
                                    platform::firestore::CollectionReference markers, QString numberKey, NextNumber next);

struct CteNumber {
    int number = 0; // nCT
    platform::firestore::DocumentReference document;
};
// The next CT-e number, stored in "cte" before it is returned.
QCoro::Task<CteNumber> takeNextCteNumber(const FiredartRefs &refs, IssueFor issue = {});

struct MdfeNumber {
    int number = 0; // nMDFe
    int code = 0;   // cMDFe
    platform::firestore::DocumentReference document;
};
// The next MDF-e number and code, stored in "mdfe" before they are returned.
QCoro::Task<MdfeNumber> takeNextMdfeNumber(const FiredartRefs &refs, IssueFor issue = {});

// The access key of an authorised document, kept on its number's document.
QCoro::Task<void> recordIssuedKey(platform::firestore::DocumentReference numberDocument, QString accessKey);

// The last document issued for a freight (the largest number with a key).
struct IssuedDocument {
    QString accessKey;
    QString emitterCnpj;
    qint64 number = 0;
};
QCoro::Task<std::optional<IssuedDocument>> findIssuedCte(const FiredartRefs &refs, QString freightId);
QCoro::Task<std::optional<IssuedDocument>> findIssuedMdfe(const FiredartRefs &refs, QString freightId);

} // namespace core::fiscal
