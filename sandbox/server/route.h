#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sandbox {

class Services;

using Json = nlohmann::ordered_json;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as a stand-in sees it.
struct Request {
    QByteArray method;        // upper case: GET, POST, PATCH, DELETE, PUT
    QStringList segments;     // path segments, each decoded on its own ("a%2Fb" stays one segment "a/b")
    QStringList rawSegments;  // the same segments as sent, still percent-encoded
    QString path;             // the decoded path, for logs and fault matching
    QUrlQuery query;          // repeated keys kept
    HeaderList headers;       // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &lowerCaseName) const;
    QString queryValue(const QString &key) const;      // decoded; empty when absent
    QStringList queryValues(const QString &key) const; // every value of a repeated key
    bool hasQuery(const QString &key) const { return query.hasQueryItem(key); }
    // The body as JSON whatever its Content-Type; an empty body is {}.
    // nullopt when it is not JSON or nests deeper than kMaxJsonDepth.
    std::optional<Json> json() const;
    // The body as application/x-www-form-urlencoded fields.
    QList<QPair<QString, QString>> formFields() const;
};

struct Response {
    int status = 200;
    QByteArray contentType = "application/json; charset=UTF-8";
    QByteArray body;

    static Response json(const Json &body, int status = 200);
    // A body given as compact JSON text (Json::dump() with no indent), laid
    // out byte for byte as json() lays out the same value.
    static Response compactJson(const std::string &compact, int status = 200);
    static Response text(const QByteArray &body, int status = 200, const QByteArray &contentType = "text/plain; charset=UTF-8");
    // The Google APIs envelope: {"error":{"code","message","status"}}.
    static Response googleError(int status, const QString &canonicalStatus, const QString &message);
};

// Thrown by a handler (or a helper deep inside it) to answer at once.
struct HttpError : std::runtime_error {
    explicit HttpError(Response r) : std::runtime_error("http error"), response(std::move(r)) {}
    Response response;
};

using Handler = std::function<Response(const Request &, Services &)>;

struct Route {
    // Stable name used by fault injection and the request log, e.g. "identitytoolkit.signUp".
    QString name;
    // Literal segments; "*" matches any one segment; a final "**" matches the rest (zero or more).
    QStringList pattern;
    // Allowed methods; empty allows every method.
    QList<QByteArray> methods;
    Handler handler;
    // Optional finer name for one request ("firestore.commit"); faults set on
    // "firestore" also hit "firestore.commit".
    std::function<QString(const Request &)> classify;
    // Sandbox control endpoints: they need the admin key, are never recorded
    // and never hit by faults.
    bool admin = false;
    // The handler keeps its reads and writes consistent on its own
    // (transactions), so it may run beside other requests. The others run
    // one at a time, as each was written to.
    bool concurrent = false;
};

class RouteTable {
public:
    void add(Route route);
    // The route whose pattern matches (the first one registered wins), or null.
    const Route *match(const Request &request) const;
    const std::vector<Route> &routes() const { return m_routes; }

private:
    std::vector<Route> m_routes;
};

// Deeper JSON is refused unparsed: every walk over a value (copy, dump,
// compare) recurses, so depth is what bounds the stack.
constexpr int kMaxJsonDepth = 128;
// Whether the arrays and objects of a JSON text nest at most maxDepth deep
// (a scan of the bytes, no parse).
bool jsonDepthWithin(const QByteArray &text, int maxDepth = kMaxJsonDepth);
// nullopt when text is not JSON or is too deep.
std::optional<Json> parseJson(const QByteArray &text);

// A text as a JSON string (UTF-8).
inline std::string jsonText(const QString &text) { return text.toStdString(); }

// Splits an encoded path ("/v1/a%2Fb/c") into decoded segments; validUtf8
// turns false when a segment's bytes are not UTF-8 (they are then replaced).
QStringList decodedSegments(const QString &encodedPath, QStringList *raw = nullptr, bool *validUtf8 = nullptr);

} // namespace sandbox
