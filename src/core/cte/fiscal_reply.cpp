/*
 * Classifies the document manager's comma-separated replies and turns raw service bodies into
 * short texts for dialogs. readSendingReply splits a sending's reply into fields and decides its
 * outcome from the status field, and isAuthorised and authorisedKey are thin views over its
 * result. isForeignBody screens out markup and JSON before any field is trusted, and hasStatusCode
 * matches duplicate codes by whole field. serviceText and unreadableAnswerText give the texts
 * shown when a reply cannot be used as it stands.
 */
#include "core/cte/fiscal_reply.h"

#include "core/cte/fiscal_text.h"
#include "platform/http/json_text.h"

#include <QRegularExpression>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace core::fiscal {

namespace {

// Keys are tried in this order and nested values are searched recursively, so
// {"erro":{"mensagem":"x"}} yields "x"; a key whose value holds no text is passed over for the
// next key.
std::optional<QString> messageOf(const nlohmann::json &json) {
    if (json.is_string()) return QString::fromStdString(json.get<std::string>());
    if (!json.is_object()) return std::nullopt;
    for (const char *key : {"mensagem", "message", "erro", "error"}) {
        const auto it = json.find(key);
        if (it == json.end()) continue;
        if (auto text = messageOf(*it)) return text;
    }
    return std::nullopt;
}

} // namespace

SendingReply readSendingReply(const QString &reply) {
    using Outcome = SendingReply::Outcome;
    const QStringList fields = reply.split(u',');
    // Fewer than three fields leaves no status to read, so a bare "ok" is unreadable.
    if (isForeignBody(reply) || fields.size() < 3) return {Outcome::Unreadable, {}};
    const QString key = fields.at(1).trimmed();
    // The status in words, after the code some replies put before it ("611 - Rejeicao: ...").
    static const QRegularExpression leadingCode(QStringLiteral("^\\d+\\s*-?\\s*"));
    QString status = fields.at(2).trimmed();
    // When the third field is only a code, as in "a,key,611,Rejeicao: ...", the words are taken
    // from the fourth field; the leading code is then stripped either way, so "611 - Rejeicao:
    // ..." becomes "Rejeicao: ...".
    if (fields.size() > 3 && leadingCode.match(status).capturedLength() == status.size()) status = fields.at(3).trimmed();
    status.remove(leadingCode);
    if (status.startsWith(QStringLiteral("Autorizado"))) {
        // An authorised status with a malformed key counts as unreadable, so no malformed key is
        // ever handed back as issued.
        if (!isValidAccessKey(key)) return {Outcome::Unreadable, {}};
        return {Outcome::Authorised, key};
    }
    const bool rejected = status.startsWith(QStringLiteral("Rejeicao")) || status.startsWith(QStringLiteral("Rejeição"));
    // The duplicate codes are searched in every field of the reply, not only the status field.
    if (rejected && (hasStatusCode(reply, QStringLiteral("204")) || hasStatusCode(reply, QStringLiteral("539"))))
        return {Outcome::Duplicate, key};
    if (rejected || status.startsWith(QStringLiteral("Denegado"))) return {Outcome::Refused, key};
    // Any other status, an empty one included, leaves the outcome unknown.
    return {Outcome::Unreadable, {}};
}

bool isAuthorised(const QString &reply) { return readSendingReply(reply).outcome == SendingReply::Outcome::Authorised; }

std::optional<QString> authorisedKey(const QString &reply) {
    const SendingReply read = readSendingReply(reply);
    if (read.outcome != SendingReply::Outcome::Authorised) return std::nullopt;
    return read.key;
}

std::optional<QString> authorisedInLookUp(const QString &reply) {
    if (isForeignBody(reply)) return std::nullopt;
    // The first line with a valid key whose situation starts with "autoriza", in any letter case,
    // is returned; later lines are not read.
    for (const QString &line : reply.split(u'\n')) {
        const QStringList fields = line.split(u',');
        const QString key = fields.value(0).trimmed();
        const QString situation = fields.value(1).trimmed().toLower();
        if (isValidAccessKey(key) && situation.startsWith(QStringLiteral("autoriza"))) return key;
    }
    return std::nullopt;
}

bool isForeignBody(const QString &body) {
    const QString trimmed = body.trimmed();
    // The first non-blank character catches markup or JSON, and the html and body searches also
    // catch a page preceded by plain text.
    return trimmed.startsWith(u'<') || trimmed.startsWith(u'{') || trimmed.startsWith(u'[') ||
           trimmed.contains(QStringLiteral("<html"), Qt::CaseInsensitive) ||
           trimmed.contains(QStringLiteral("<body"), Qt::CaseInsensitive);
}

QString unreadableAnswerText(int httpStatus) {
    QString meaning;
    switch (httpStatus) {
    // Status 0 is what send() reports when no answer came at all, so this text carries no status.
    case 0: return QStringLiteral("o serviço fiscal não respondeu a tempo");
    case 500: meaning = QStringLiteral("erro interno do serviço"); break;
    case 502: meaning = QStringLiteral("falha no gateway"); break;
    case 503: meaning = QStringLiteral("serviço indisponível"); break;
    case 504: meaning = QStringLiteral("tempo esgotado no gateway"); break;
    // Other 5xx codes get a generic server text; anything else, such as 404, is called an
    // unexpected reply.
    default: meaning = httpStatus >= 500 ? QStringLiteral("erro do servidor") : QStringLiteral("resposta inesperada"); break;
    }
    return QStringLiteral("o serviço fiscal respondeu com o status %1 (%2), sem um resultado legível").arg(httpStatus).arg(meaning);
}

bool hasStatusCode(const QString &reply, const QString &code) {
    for (const QString &field : reply.split(u',')) {
        const QString f = field.trimmed();
        // For code 204, the fields "204", "204 - ..." and "204-..." match, while "2045" or a key
        // containing 204 does not.
        if (f == code || f.startsWith(code + u' ') || f.startsWith(code + u'-')) return true;
    }
    return false;
}

QString serviceText(const QString &reply, int maxLength) {
    QString text = reply;
    const QString trimmed = reply.trimmed();
    if (trimmed.startsWith(u'{') || trimmed.startsWith(u'[')) {
        const auto json = platform::parseJson(trimmed.toUtf8());
        // Unparsable JSON and JSON without a message both get fixed texts, so raw JSON is never
        // shown.
        text = json.is_discarded() ? QStringLiteral("resposta ilegível") : messageOf(json).value_or(QStringLiteral("resposta sem mensagem"));
    } else if (isForeignBody(trimmed)) {
        // A gateway's page: its markup is never shown.
        text = QStringLiteral("resposta em formato inesperado");
    }
    text = tx2Value(text).simplified();
    if (text.isEmpty()) text = QStringLiteral("resposta vazia");
    // A longer text keeps maxLength - 1 characters plus an ellipsis, so it ends exactly maxLength
    // long; with the default 300, a 500-character text becomes 299 characters and "…".
    if (text.size() > maxLength) text = text.left(maxLength - 1) + QChar(0x2026);
    return text;
}

} // namespace core::fiscal
