/*
 * Sends one numbered CT-e or MDF-e and turns whatever comes back into a SendingOutcome, recording
 * authorised and refused results on the freight. sendNumbered first sorts failed calls by whether
 * the manager answered at all, then reads the reply's fields. A duplicate answer makes it call
 * authorisedUnder, which looks the number up at the service to recover an earlier sending's key.
 * keepAuthorised and keepRefused log and swallow storage failures so the outcome still reaches the
 * caller, and unknown outcomes record nothing, which leaves the number pending.
 */
#include "core/cte/fiscal_sending.h"

#include "core/cte/fiscal_reply.h"
#include "core/cte/fiscal_service.h"
#include "core/cte/rest_client.h"
#include "core/mdfe/rest_mdfe.h"
#include "platform/http/redaction.h"

#include <QDebug>

namespace core::fiscal {

namespace {

using Kind = SendingOutcome::Kind;

void logKeepFailure(const std::exception &e) {
    qDebug().noquote() << "fiscal: the sending's outcome could not be kept on the freight:"
                       << platform::redactText(QString::fromUtf8(e.what()));
}

QCoro::Task<void> keepAuthorised(FiredartRefs refs, DocumentKind kind, QString freightId, SendingNumber number,
                                 QString key) {
    try {
        co_await recordAuthorised(refs, kind, freightId, number, key);
    } catch (const std::exception &e) {
        // Still pending on the freight: the next sending meets "duplicate" and finds this key.
        logKeepFailure(e);
    }
}

// As in keepAuthorised, a storage failure is only logged, so the refusal is still returned by
// sendNumbered.
QCoro::Task<void> keepRefused(FiredartRefs refs, DocumentKind kind, QString freightId, SendingNumber number) {
    try {
        co_await recordRefused(refs, kind, freightId, number);
    } catch (const std::exception &e) {
        logKeepFailure(e);
    }
}

// The authorised document the emitter issued under this number, if any;
// throws when the service gives no usable answer.
QCoro::Task<std::optional<QString>> authorisedUnder(DocumentKind kind, SendingNumber number) {
    // The look-up is filtered by number alone, for example "numero=42", under the emitter's CNPJ.
    const QString filter = QStringLiteral("numero=%1").arg(number.number);
    QString reply;
    try {
        if (kind == DocumentKind::Cte) reply = co_await RestClient().lookUpCte(number.emitterCnpj, filter);
        else reply = co_await RestMDFE().lookUpMdfe(number.emitterCnpj, filter);
    } catch (const FiscalServiceError &e) {
        // 404: the service holds no document of that number.
        if (e.httpStatus() == 404 && !isForeignBody(e.replyText())) co_return std::nullopt;
        throw;
    }
    const std::optional<QString> key = authorisedInLookUp(reply);
    // A found key counts only when keyNames accepts it for this kind, emitter CNPJ and number;
    // otherwise the number is treated as never issued.
    if (key && keyNames(*key, kind, number.emitterCnpj, number.number)) co_return key;
    co_return std::nullopt;
}

} // namespace

QCoro::Task<SendingOutcome> sendNumbered(FiredartRefs refs, DocumentKind kind, QString freightId,
                                         SendingNumber number, std::function<QCoro::Task<QString>()> send) {
    QString reply;
    std::optional<SendingOutcome> failed;
    try {
        reply = co_await send();
    } catch (const FiscalServiceError &e) {
        const QString body = e.replyText();
        // With no answer, a 5xx status or a foreign body, the document may still have reached the
        // authority, so the outcome is unknown; only a readable 4xx answer is taken as a refusal.
        if (!e.hasReply()) failed = SendingOutcome{.kind = Kind::Unknown, .why = unreadableAnswerText(0)};
        else if (e.httpStatus() >= 500 || isForeignBody(body))
            failed = SendingOutcome{.kind = Kind::Unknown, .why = unreadableAnswerText(e.httpStatus())};
        // The manager refused the call itself (credentials, group, emitter): nothing reached the authority.
        else failed = SendingOutcome{.kind = Kind::Refused, .reply = serviceText(body)};
    }
    if (failed) {
        // Only a refusal is kept; an unknown outcome leaves the freight's pending number
        // untouched.
        if (failed->kind == Kind::Refused) co_await keepRefused(refs, kind, freightId, number);
        co_return *failed;
    }
    const SendingReply read = readSendingReply(reply);
    switch (read.outcome) {
    case SendingReply::Outcome::Authorised:
        co_await keepAuthorised(refs, kind, freightId, number, read.key);
        co_return SendingOutcome{.kind = Kind::Authorised, .accessKey = read.key, .reply = reply};
    case SendingReply::Outcome::Duplicate: {
        std::optional<QString> earlier;
        try {
            // A duplicate means the number went out before, so the earlier sending's key is sought
            // instead of reporting this reply as a rejection.
            earlier = co_await authorisedUnder(kind, number);
        } catch (const FiscalServiceError &e) {
            // The number went out before, and what became of it cannot be told now.
            co_return SendingOutcome{.kind = Kind::Unknown, .reply = reply,
                                  .why = unreadableAnswerText(e.hasReply() ? e.httpStatus() : 0)};
        }
        if (earlier) {
            co_await keepAuthorised(refs, kind, freightId, number, *earlier);
            co_return SendingOutcome{.kind = Kind::Authorised, .accessKey = *earlier, .earlierSending = true, .reply = reply};
        }
        // A duplicate with no authorised document under the number is kept as refused, so the next
        // sending takes a new number.
        co_await keepRefused(refs, kind, freightId, number);
        co_return SendingOutcome{.kind = Kind::Refused, .reply = reply};
    }
    case SendingReply::Outcome::Refused:
        co_await keepRefused(refs, kind, freightId, number);
        co_return SendingOutcome{.kind = Kind::Refused, .reply = reply};
    case SendingReply::Outcome::Unreadable:
        break;
    }
    // A 200 answer carrying markup or JSON gets the unexpected-answer text and its body is left
    // out; any other unreadable text is passed through serviceText first.
    if (isForeignBody(reply)) co_return SendingOutcome{.kind = Kind::Unknown, .why = unreadableAnswerText(200)};
    co_return SendingOutcome{.kind = Kind::Unknown, .reply = serviceText(reply),
                             .why = QStringLiteral("a resposta do serviço fiscal não diz se o documento foi autorizado")};
}

} // namespace core::fiscal
