#pragma once

#include "core/cte/issued_documents.h"

#include <QCoroTask>
#include <QString>
#include <functional>

#include "core/database/references.h"

namespace core::fiscal {

// What became of one sending of a numbered CT-e or MDF-e.
struct SendingOutcome {
    enum class Kind {
        Authorised, // issued, by this sending or by an earlier one of the same number
        Refused,    // known not issued: the next sending takes a new number
        Unknown,    // no usable answer: it may have been issued, and the number stays pending
    };
    Kind kind = Kind::Unknown;
    QString accessKey;       // Authorised
    bool earlierSending = false; // Authorised through a "duplicate" answer
    QString reply;           // the service's text, when it answered one (never markup)
    QString why;             // Unknown: the answer's status and a short text
};

// Sends the freight's document under its pending number (send() makes the
// call) and reads the answer by its fields. A "duplicate" answer means the
// number went out before: the earlier sending's outcome is looked up at the
// service by that number. The outcome is kept on the freight (a failure to
// keep it is logged: an authorised key is still handed back).
QCoro::Task<SendingOutcome> sendNumbered(FiredartRefs refs, DocumentKind kind, QString freightId,
                                         SendingNumber number, std::function<QCoro::Task<QString>()> send);

} // namespace core::fiscal
