/*
 * Masks credentials in text that is about to be printed. URLs lose their user info and the values
 * of query parameters whose names look secret. Headers named like credentials keep only their
 * leading scheme word. Free text has its query strings, Bearer/Basic credentials, key=value pairs
 * and Google-style API keys replaced by REDACTED. redactHeaders runs each pair through
 * redactHeader, and both redactUrl overloads end in the QUrl version.
 */
#include "platform/http/redaction.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace platform {

// Case is ignored. Short words such as "key" and "auth" must match the whole name, while "token",
// "secret" and "password" may appear anywhere, so "access_token" and "client_secret" are caught.
static bool isSecretParameter(const QString &name) {
    const QString n = name.toLower();
    return n == QLatin1String("key") || n == QLatin1String("api_key") || n == QLatin1String("apikey")
        || n.contains(QLatin1String("token")) || n.contains(QLatin1String("secret"))
        || n.contains(QLatin1String("password")) || n == QLatin1String("senha") || n == QLatin1String("auth");
}

QString redactUrl(const QUrl &url) {
    QUrl copy = url;
    // Drops any "user:password@" part.
    copy.setUserInfo({});
    if (copy.hasQuery()) {
        QUrlQuery q(copy);
        QUrlQuery out;
        // Items are added back one by one in their original order, so duplicates and parameter
        // order survive; only the values of secret-looking names change.
        for (const auto &[k, v] : q.queryItems(QUrl::FullyEncoded))
            out.addQueryItem(k, isSecretParameter(k) ? QStringLiteral("REDACTED") : v);
        copy.setQuery(out);
    }
    return copy.toString();
}

QString redactUrl(const QString &url) { return redactUrl(QUrl(url)); }

QByteArray redactHeader(const QByteArray &name, const QByteArray &value) {
    const QByteArray n = name.toLower();
    if (n == "authorization" || n == "proxy-authorization" || n == "cookie" || n == "x-api-key"
        || n.contains("token") || n.contains("secret")) {
        // A leading scheme word is kept: "Bearer abc" becomes "Bearer REDACTED". A value with no
        // space, or one whose only space is at index 0, becomes just "REDACTED".
        const int space = value.indexOf(' ');
        return (space > 0 ? value.left(space + 1) : QByteArray()) + "REDACTED";
    }
    return value;
}

QString redactHeaders(const QList<QPair<QByteArray, QByteArray>> &headers) {
    QStringList parts;
    for (const auto &[k, v] : headers)
        parts << QString::fromUtf8(k + ": " + redactHeader(k, v));
    return parts.join(QStringLiteral("; "));
}

QString redactText(const QString &text) {
    QString out = text;
    // Keeps scheme, host and path and drops everything from "?" up to whitespace or a quote. It
    // runs first, so the later patterns never see those query parameters.
    static const QRegularExpression urlQuery(QStringLiteral(R"((https?://[^\s?"']+)\?[^\s"']*)"));
    out.replace(urlQuery, QStringLiteral("\\1"));
    static const QRegularExpression credential(QStringLiteral(R"(\b(Bearer|Basic)\s+[A-Za-z0-9._~+/=-]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    out.replace(credential, QStringLiteral("\\1 REDACTED"));
    static const QRegularExpression keyParam(
        QStringLiteral(R"(\b(key|api_key|apikey|token|access_token|id_token|refresh_token|idToken|refreshToken|password|senha)\s*[=:]\s*"?[^\s&"',;]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // The separator is rewritten as "=", so "token: abc" becomes "token=REDACTED". The value stops
    // at "&", so in "key=abc&x=1" only abc is replaced.
    out.replace(keyParam, QStringLiteral("\\1=REDACTED"));
    static const QRegularExpression googleKey(QStringLiteral(R"(AIza[0-9A-Za-z_-]{20,})"));
    // Catches such keys anywhere, including where no key= prefix precedes them.
    out.replace(googleKey, QStringLiteral("REDACTED"));
    return out;
}

} // namespace platform
