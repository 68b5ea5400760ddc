#include "sandbox/server/route.h"

#include <cstring>

#include <QStringDecoder>
#include <QUrl>

namespace sandbox {

// A linear scan that returns the first header whose name equals the argument byte for byte, so the
// name must already be lower case; an absent header and an empty one both give an empty array.
QByteArray Request::header(const QByteArray &lowerCaseName) const {
    for (const auto &[k, v] : headers)
        if (k == lowerCaseName) return v;
    return {};
}

QString Request::queryValue(const QString &key) const {
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QStringList Request::queryValues(const QString &key) const {
    return query.allQueryItemValues(key, QUrl::FullyDecoded);
}

// Brackets are counted only outside strings. Inside a string a backslash skips the next byte, so
// an escaped quote does not end it. For example, "[[1]]" with maxDepth 1 fails at the second '['.
bool jsonDepthWithin(const QByteArray &text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::optional<Json> parseJson(const QByteArray &text) {
    // The scan runs first, so an over-deep text never reaches the recursive parser; a parse error
    // comes back as a discarded value instead of an exception.
    if (!jsonDepthWithin(text)) return std::nullopt;
    Json j = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<Json> Request::json() const {
    // A blank or whitespace-only body counts as an empty object, so handlers of bodiless requests
    // get {} rather than nullopt.
    if (body.trimmed().isEmpty()) return Json::object();
    return parseJson(body);
}

QList<QPair<QString, QString>> Request::formFields() const {
    QList<QPair<QString, QString>> out;
    // '+' is a blank in form bodies; QUrlQuery leaves it alone.
    QByteArray text = body;
    // The swap happens before percent decoding, so a plus sent as %2B survives as '+'.
    text.replace('+', ' ');
    const QUrlQuery q(QString::fromUtf8(text));
    for (const auto &[k, v] : q.queryItems(QUrl::FullyDecoded)) out.append({k, v});
    return out;
}

Response Response::json(const Json &body, int status) {
    Response r;
    r.status = status;
    // Indents two blanks, keeps non-ASCII as UTF-8, and replaces invalid UTF-8 with U+FFFD instead
    // of throwing.
    r.body = QByteArray::fromStdString(body.dump(2, ' ', false, Json::error_handler_t::replace));
    return r;
}

Response Response::compactJson(const std::string &compact, int status) {
    // dump(2)'s layout: a member or element per line, two blanks a level,
    // ": " after a key, empty objects and arrays left as they are.
    QByteArray out;
    out.reserve(qsizetype(compact.size() + compact.size() / 8 + 16));
    int depth = 0;
    const auto newLine = [&](int level) {
        out.append('\n');
        out.append(qsizetype(level) * 2, ' ');
    };
    const char *p = compact.data();
    const char *end = p + compact.size();
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            // A string, copied whole: its end is the first quote after an
            // even run of backslashes.
            const char *close = p + 1;
            for (;;) {
                close = static_cast<const char *>(std::memchr(close, '"', size_t(end - close)));
                if (!close) {
                    // An unterminated string is copied through to the end of the text.
                    close = end - 1;
                    break;
                }
                const char *b = close;
                while (b > p + 1 && b[-1] == '\\') --b;
                // close - b counts the backslashes just before the quote. In "a\\" there are two,
                // so the quote ends the string; in "a\"b" there is one, so the search resumes past
                // it. b stops at p + 1, so the opening quote is never counted.
                if ((close - b) % 2 == 0) break;
                ++close;
            }
            out.append(p, close + 1 - p);
            p = close + 1;
            continue;
        }
        if (c == '{' || c == '[') {
            // An empty pair such as {} or [] is copied as it is, with no line break inside.
            // Traced: {"a":[1,2],"b":{}} becomes "{", then "a": [ two blanks in, 1, and 2 four
            // blanks in, "]," two blanks in, "b": {} two blanks in, then "}".
            if (p + 1 < end && (p[1] == '}' || p[1] == ']')) {
                out.append(p, 2);
                p += 2;
                continue;
            }
            out.append(c);
            newLine(++depth);
        } else if (c == '}' || c == ']') {
            newLine(--depth);
            out.append(c);
        } else if (c == ',') {
            out.append(c);
            newLine(depth);
        } else if (c == ':') {
            out.append(": ", 2);
        } else {
            out.append(c);
        }
        ++p;
    }
    Response r;
    r.status = status;
    r.body = std::move(out);
    return r;
}

Response Response::text(const QByteArray &body, int status, const QByteArray &contentType) {
    Response r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// googleError(404, "NOT_FOUND", "x") gives status 404 and
// {"error":{"code":404,"message":"x","status":"NOT_FOUND"}}, with keys kept in that order by the
// ordered Json type.
Response Response::googleError(int status, const QString &canonicalStatus, const QString &message) {
    Json e;
    e["code"] = status;
    e["message"] = message.toStdString();
    e["status"] = canonicalStatus.toStdString();
    return json(Json{{"error", e}}, status);
}

void RouteTable::add(Route route) { m_routes.push_back(std::move(route)); }

static bool patternMatches(const QStringList &pattern, const QStringList &segments) {
    for (int i = 0; i < pattern.size(); ++i) {
        const QString &p = pattern.at(i);
        // A "**" matches the remaining segments, even none, only in last place: ["v1","*","**"]
        // fits ["v1","a"]. Anywhere else it is compared as a literal.
        if (p == QLatin1String("**") && i == pattern.size() - 1) return true;
        if (i >= segments.size()) return false;
        if (p != QLatin1String("*") && p != segments.at(i)) return false;
    }
    // Without a final "**" the lengths must agree, so ["v1","*"] does not fit ["v1","a","b"].
    return pattern.size() == segments.size();
}

const Route *RouteTable::match(const Request &request) const {
    for (const Route &r : m_routes) {
        if (!patternMatches(r.pattern, request.segments)) continue;
        // A method mismatch moves on to later routes, so one pattern can be registered again for
        // other methods.
        if (!r.methods.isEmpty() && !r.methods.contains(request.method)) continue;
        return &r;
    }
    return nullptr;
}

QStringList decodedSegments(const QString &encodedPath, QStringList *raw, bool *validUtf8) {
    QStringList out;
    // Empty parts are dropped, so "//a/" gives the single segment "a".
    const QStringList parts = encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(p.toUtf8());
        // Two different invalid ids must never decode to the same replacement text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out.append(decoder.decode(bytes));
        // validUtf8 is only ever cleared here and never set, so the caller must start it at true.
        // raw keeps each segment undecoded, in the same order as the result.
        if (decoder.hasError() && validUtf8) *validUtf8 = false;
        if (raw) raw->append(p);
    }
    return out;
}

} // namespace sandbox
