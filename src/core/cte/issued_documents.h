#pragma once

#include "platform/firestore/references.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "core/database/references.h"

// What a company's freight keeps of its CT-e and MDF-e, under
// "fretes"/id/"documentos_fiscais"/"cte" | "mdfe": the number of the sending
// whose outcome is not known yet, and the last authorised document with its
// emitter. The shared numbering collections hold numbers only.
namespace core::fiscal {

enum class DocumentKind { Cte, Mdfe };

// A number taken for one of the freight's sendings, and who sends it.
struct SendingNumber {
    qint64 number = 0;
    qint64 code = 0; // cMDFe; 0 for a CT-e
    QString emitterCnpj;
    bool operator==(const SendingNumber &) const = default;
};

struct IssuedDocument {
    QString accessKey;
    QString emitterCnpj;
    qint64 number = 0;
    bool operator==(const IssuedDocument &) const = default;
};

struct FreightDocuments {
    std::optional<SendingNumber> pending;
    std::optional<IssuedDocument> issued;
};

platform::firestore::DocumentReference freightDocumentsRef(const FiredartRefs &refs, DocumentKind kind,
                                                           const QString &freightId);
QCoro::Task<FreightDocuments> readFreightDocuments(FiredartRefs refs, DocumentKind kind, QString freightId);

// The number of the freight's next sending. A sending whose outcome is not
// known may have been issued: its number is sent again by the same emitter,
// so the service answers "duplicate" instead of issuing a second document.
// Otherwise a new number is taken from the shared counter and kept as
// pending before it is returned (two windows end with one pending number).
QCoro::Task<SendingNumber> numberForSending(FiredartRefs refs, DocumentKind kind, QString freightId,
                                            QString emitterCnpj);
// The outcome of a pending sending once it is known.
QCoro::Task<void> recordAuthorised(FiredartRefs refs, DocumentKind kind, QString freightId, SendingNumber sent,
                                   QString accessKey);
QCoro::Task<void> recordRefused(FiredartRefs refs, DocumentKind kind, QString freightId, SendingNumber sent);

// Whether key is built as the access key of a document of that kind, emitter
// (14 digits) and number: model, CNPJ, number and check digit.
bool keyNames(const QString &key, DocumentKind kind, const QString &emitterCnpj, qint64 number);

// Asks the fiscal service whether key is an authorised document of the emitter.
using ServiceCheck = std::function<QCoro::Task<bool>(QString key, QString emitterCnpj)>;
ServiceCheck serviceConfirms(DocumentKind kind);

// The freight's authorised document: its own record; failing that, a key an
// earlier version kept on a shared number document with the freight's id. Such
// a key could have been planted there by anyone, so it is taken only when it
// names its document's emitter and number, the emitter is the freight's
// driver (when driverCnpj is given) and the service confirms it; it is then
// moved onto the freight and wiped from the shared document. Once wanted()
// says no (its screen is gone), it reads nothing more; a move it began ends.
QCoro::Task<std::optional<IssuedDocument>> findIssued(FiredartRefs refs, DocumentKind kind, QString freightId,
                                                      QString driverCnpj, ServiceCheck confirm,
                                                      std::function<bool()> wanted);

} // namespace core::fiscal
