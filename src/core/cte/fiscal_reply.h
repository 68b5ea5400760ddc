#pragma once

#include <QString>
#include <optional>

// Reading the document manager's replies to a sent CT-e or MDF-e: comma-
// separated fields, the access key second, the situation in words.
namespace core::fiscal {

// What a sending's reply says of the document, read from its fields: the
// access key second, the status third ("Autorizado o uso do CT-e",
// "Rejeicao: ..."), the status code among the rest.
struct SendingReply {
    enum class Outcome {
        Authorised, // the key is the issued document's
        Duplicate,  // the number was already used by an earlier sending (codes 204, 539)
        Refused,    // rejected: nothing was issued with this sending
        Unreadable, // not a reply of the document manager: the outcome is unknown
    };
    Outcome outcome = Outcome::Unreadable;
    QString key;
};
SendingReply readSendingReply(const QString &reply);

// Authorised by the status field, with a well-formed access key; a rejection
// that merely mentions "Autorizado" is not.
bool isAuthorised(const QString &reply);
// The access key of an authorised reply (its second field); nullopt for any
// other reply, so a rejection never stands in for an issued key.
std::optional<QString> authorisedKey(const QString &reply);
// The authorised key in a look-up's reply ("key,situation" lines).
std::optional<QString> authorisedInLookUp(const QString &reply);
// A body that is no text of the document manager: a page in markup (a
// gateway's error page) or JSON.
bool isForeignBody(const QString &body);
// A short Portuguese text for an answer that could not be read: its HTTP
// status and what that status means, never the body itself.
QString unreadableAnswerText(int httpStatus);
// Whether one of the reply's fields is the status code: the field trimmed is
// the code, or starts with the code and a blank or "-". A code inside a key
// or a protocol does not count.
bool hasStatusCode(const QString &reply, const QString &code);
// The service's text for a dialog: on one line, at most maxLength characters,
// a JSON reply read for its message instead of shown raw.
QString serviceText(const QString &reply, int maxLength = 300);

} // namespace core::fiscal
