#include "core/cte/fiscal_reply.h"

#include "core/cte/fiscal_text.h"
#include "platform/http/json_text.h"

#include <QStringList>
#include <nlohmann/json.hpp>

namespace core::fiscal {

namespace {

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

bool isAuthorised(const QString &reply) { return reply.contains(QStringLiteral("Autorizado")); }

std::optional<QString> authorisedKey(const QString &reply) {
    if (!isAuthorised(reply)) return std::nullopt;
    const QString key = reply.split(u',').value(1).trimmed();
    if (key.isEmpty()) return std::nullopt;
    return key;
}

bool hasStatusCode(const QString &reply, const QString &code) {
    for (const QString &field : reply.split(u',')) {
        const QString f = field.trimmed();
        if (f == code || f.startsWith(code + u' ') || f.startsWith(code + u'-')) return true;
    }
    return false;
}

QString serviceText(const QString &reply, int maxLength) {
    QString text = reply;
    const QString trimmed = reply.trimmed();
    if (trimmed.startsWith(u'{') || trimmed.startsWith(u'[')) {
        const auto json = platform::parseJson(trimmed.toUtf8());
        text = json.is_discarded() ? QStringLiteral("resposta ilegível") : messageOf(json).value_or(QStringLiteral("resposta sem mensagem"));
    }
    text = tx2Value(text).simplified();
    if (text.isEmpty()) text = QStringLiteral("resposta vazia");
    if (text.size() > maxLength) text = text.left(maxLength - 1) + QChar(0x2026);
    return text;
}

} // namespace core::fiscal
