// Firestore REST v1 under /v1/projects/{p}/databases/(default)/documents.
// Every call needs a valid sandbox ID token as its bearer credential; the
// security rules are those of rules.h.
#include "sandbox/firestore/document_store.h"
#include "sandbox/firestore/query.h"
#include "sandbox/firestore/rules.h"
#include "sandbox/firestore/values.h"
#include "sandbox/firestore/writes.h"
#include "sandbox/identity/accounts.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"
#include "sandbox/store/database.h"

#include <QUrl>

namespace sandbox {

using namespace firestore;

namespace {

// The custom methods that a POST may name after a ':' on its last segment. Any other text after a
// colon stays part of the id.
const QStringList kVerbs = {"runQuery", "batchGet", "commit", "beginTransaction", "rollback"};

// Where a request points: the documents below the root, and a custom method.
struct Target {
    // Percent-decoded, and each segment is non-empty with no '/'. It is empty for the bare
    // documents root. An even, non-zero count names a document and an odd count names a
    // collection.
    QStringList path; // decoded segments after "documents"
    QString verb;     // runQuery, commit, ... (POST only)
};

// Takes the raw segments from the sixth one onward, so raw starts at "documents". For example,
// POST ".../documents/rooms:runQuery" gives verb "runQuery" and path ["rooms"], and POST
// ".../documents:commit" gives verb "commit" and an empty path.
Target parseTarget(const Request &req) {
    Target t;
    if (req.segments.size() < 6) fail(404, "NOT_FOUND", QStringLiteral("The requested URL %1 was not found on this server.").arg(req.path));
    QStringList raw = req.rawSegments.mid(5);
    // Only POSTs carry a ":verb"; for other methods a ':' belongs to an id
    // (ids may be date-time texts).
    if (req.method == "POST") {
        // This is a reference, so stripping the verb edits raw in place. When raw has one element,
        // this is also raw.first(), which is why the verb is split off before the "documents"
        // check below.
        QString &last = raw.last();
        // The last colon is the one used, so an id such as "a:b:commit" keeps "a:b" and gives verb
        // "commit".
        const qsizetype colon = last.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0 && kVerbs.contains(last.mid(colon + 1))) {
            t.verb = last.mid(colon + 1);
            last = last.left(colon);
        }
    }
    if (raw.first() != QLatin1String("documents"))
        fail(404, "NOT_FOUND", QStringLiteral("The requested URL %1 was not found on this server.").arg(req.path));
    for (int i = 1; i < raw.size(); ++i) {
        // Segments are decoded only after the split, so an encoded slash decodes to '/' here and
        // is refused on the next line.
        const QString seg = QUrl::fromPercentEncoding(raw.at(i).toUtf8());
        if (seg.isEmpty() || seg.contains(QLatin1Char('/'))) invalid(QStringLiteral("Invalid resource path segment \"%1\".").arg(seg));
        t.path.append(seg);
    }
    return t;
}

// Names the operation for the route table. A URL that parseTarget refuses gets the plain
// "firestore" label instead of throwing, and so does a method with no case here.
QString classify(const Request &req) {
    try {
        const Target t = parseTarget(req);
        if (!t.verb.isEmpty()) return QStringLiteral("firestore.") + t.verb;
        // A non-empty path with an even number of segments (collection/document pairs) names a
        // document.
        const bool doc = !t.path.isEmpty() && t.path.size() % 2 == 0;
        if (req.method == "GET") return doc ? QStringLiteral("firestore.get") : QStringLiteral("firestore.list");
        if (req.method == "POST") return QStringLiteral("firestore.create");
        if (req.method == "PATCH") return QStringLiteral("firestore.patch");
        if (req.method == "DELETE") return QStringLiteral("firestore.delete");
    } catch (const HttpError &) {
    }
    return QStringLiteral("firestore");
}

// The caller's account id.
QString requireAuth(const Request &req, Services &s) {
    // No header at all gives 403. A header that is not a Bearer credential, or a token that does
    // not verify to an account, gives 401.
    const QByteArray header = req.header("authorization");
    if (header.isEmpty()) fail(403, "PERMISSION_DENIED", QStringLiteral("Missing or insufficient permissions."));
    const QString unauthenticated = QStringLiteral(
        "Request had invalid authentication credentials. Expected OAuth 2 access token, login cookie or other valid "
        "authentication credential. See https://developers.google.com/identity/sign-in/web/devconsole-project.");
    if (!header.startsWith("Bearer ")) fail(401, "UNAUTHENTICATED", unauthenticated);
    // mid(7) drops the seven characters of "Bearer ".
    const auto v = identity::verifyIdToken(s, QString::fromUtf8(header.mid(7).trimmed()));
    if (!v.account) fail(401, "UNAUTHENTICATED", unauthenticated);
    return v.account->localId;
}

// Text that does not parse as JSON and JSON that is not an object (an array or a number, say) are
// refused with different messages.
Json body(const Request &req) {
    auto j = req.json();
    if (!j) invalid(QStringLiteral("Invalid JSON payload received. Unexpected token."));
    if (!j->is_object()) invalid(QStringLiteral("Invalid JSON payload received. Expected an object."));
    return *j;
}

// Each repeated mask.fieldPaths value is parsed as one field path. An empty result means every
// field to toJson and appendJsonText.
QList<QStringList> maskFromQuery(const Request &req) {
    QList<QStringList> mask;
    for (const QString &p : req.queryValues(QStringLiteral("mask.fieldPaths"))) mask.append(parseFieldPath(p));
    return mask;
}

// Builds {"exists": bool, "updateTime": text} from the query. Either member may be present, or
// both. The updateTime text is passed on as given.
Json preconditionFromQuery(const Request &req) {
    Json pre = Json::object();
    if (req.hasQuery(QStringLiteral("currentDocument.exists"))) {
        const QString v = req.queryValue(QStringLiteral("currentDocument.exists"));
        if (v != QLatin1String("true") && v != QLatin1String("false"))
            invalid(QStringLiteral("Invalid value at 'current_document.exists' (TYPE_BOOL), \"%1\"").arg(v));
        pre["exists"] = v == QLatin1String("true");
    }
    if (req.hasQuery(QStringLiteral("currentDocument.updateTime")))
        pre["updateTime"] = req.queryValue(QStringLiteral("currentDocument.updateTime")).toStdString();
    // Returns null, not {}, so patchRoute can leave currentDocument out when neither parameter was
    // given.
    return pre.empty() ? Json() : pre;
}

// Any readTime member is refused with 501, whatever its value.
void refuseReadTime(const Json &b) {
    if (b.contains("readTime")) fail(501, "UNIMPLEMENTED", QStringLiteral("Reads at a past readTime are not available in the sandbox."));
}

// The transaction a read runs in: an existing one, a new one, or none.
QString readTransaction(Services &s, const Json &b, QString *created) {
    // "transaction" is checked first, so it wins when both members are present. *created is set
    // only when a new transaction is begun, which tells the caller to return its id.
    if (b.contains("transaction")) {
        const QString id = QString::fromStdString(b["transaction"].get<std::string>());
        transactions::require(s, id);
        return id;
    }
    if (b.contains("newTransaction")) {
        const Json &o = b["newTransaction"];
        *created = transactions::begin(s, o.is_object() && o.contains("readOnly"));
        return *created;
    }
    return {};
}

QString join(const QStringList &p) { return p.join(QLatin1Char('/')); }

// The document is read as stored text. appendJsonText copies that text out unless a mask makes it
// parse the text.
Response getDocumentRoute(const Request &req, Services &s, const QStringList &path, const QString &uid) {
    checkDocumentPath(path, join(path));
    const QString p = join(path);
    // As text: a masked read parses it (appendJsonText).
    const auto doc = getDocument(s, p, AsText{});
    // A readTime query parameter gets the same 501 as a body member, by handing refuseReadTime an
    // object that holds one.
    if (req.hasQuery(QStringLiteral("readTime"))) refuseReadTime(Json{{"readTime", 1}});
    // The read is recorded before the existence check, so a transaction also records that a
    // document was absent before the 404 is thrown.
    if (req.hasQuery(QStringLiteral("transaction")))
        transactions::recordRead(s, req.queryValue(QStringLiteral("transaction")), p, doc);
    if (!doc) fail(404, "NOT_FOUND", QStringLiteral("Document \"%1\" not found.").arg(fullName(s, p)));
    // The same mask goes both to the rules check and to the output.
    const auto mask = maskFromQuery(req);
    rules::checkRead(s, uid, *doc, mask);
    std::string out;
    appendJsonText(out, s, *doc, mask);
    return Response::compactJson(out);
}

// "a desc, b, __name__ desc" as the orders of a structured query.
Json ordersFromText(const QString &text) {
    Json orders = Json::array();
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QStringList words = item.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // words.value(1) is "" for a single word, and that yields ASCENDING below.
        const QString dir = words.value(1).toLower();
        if (words.isEmpty() || words.size() > 2 || (words.size() == 2 && dir != QLatin1String("asc") && dir != QLatin1String("desc")))
            invalid(QStringLiteral("Invalid value at 'order_by', \"%1\"").arg(text));
        // Its result is not kept. The call is there so that a field path it refuses fails here.
        parseFieldPath(words[0]);
        orders.push_back({{"field", {{"fieldPath", words[0].toStdString()}}},
                          {"direction", dir == QLatin1String("desc") ? "DESCENDING" : "ASCENDING"}});
    }
    return orders;
}

// A listing in another order than by id, or with the missing documents: the
// whole collection is ordered and pages are positions in it.
Response orderedListRoute(const Request &req, Services &s, const QStringList &path, int pageSize, const QString &orderBy,
                          bool showMissing, const QString &uid) {
    // For a collection "c/d/c2", the parent is "c/d". For a top-level collection, the parent is
    // empty.
    const QStringList parentPath = path.mid(0, path.size() - 1);
    if (showMissing && !orderBy.isEmpty())
        invalid(QStringLiteral("showMissing cannot be combined with orderBy."));
    std::vector<StoredDocument> docs;
    std::vector<bool> missing;
    if (!orderBy.isEmpty()) {
        const Json query = {{"from", Json::array({{{"collectionId", path.last().toStdString()}}})},
                            {"orderBy", ordersFromText(orderBy)}};
        // The orderBy is run as a structured query over the one collection. No projection is asked
        // for, and no entry is missing.
        docs = runStructuredQuery(s, join(parentPath), query, nullptr);
        missing.assign(docs.size(), false);
    } else {
        // Both lists are taken in id order, and they are merged by UTF-8 byte order. For example,
        // present a and c with missing b gives a, b (missing), c.
        std::vector<StoredDocument> present = listCollection(s, join(parentPath), path.last());
        QStringList ids = missingDocumentIds(s, join(path));
        // Merge by id: the listing's order.
        size_t i = 0;
        qsizetype j = 0;
        const auto idOf = [](const StoredDocument &d) { return d.path.mid(d.path.lastIndexOf(QLatin1Char('/')) + 1); };
        while (i < present.size() || j < ids.size()) {
            if (j >= ids.size() || (i < present.size() && idOf(present[i]).toUtf8() < ids[j].toUtf8())) {
                docs.push_back(present[i++]);
                missing.push_back(false);
            } else {
                // A missing entry holds only its path. It is written as {"name"} alone and skips
                // the rules check.
                StoredDocument m;
                m.path = join(path) + QLatin1Char('/') + ids[j++];
                docs.push_back(m);
                missing.push_back(true);
            }
        }
    }
    // These pages are positions: the token is base64url of "@" and the index of the next entry, so
    // "@20" resumes at the 21st. A token that fails to decode, lacks the '@' or gives a negative
    // number is refused.
    qsizetype from = 0;
    const QString token = req.queryValue(QStringLiteral("pageToken"));
    if (!token.isEmpty()) {
        bool ok = false;
        const QByteArray t = crypto::fromBase64Url(token.toLatin1(), &ok);
        from = ok && t.startsWith('@') ? t.mid(1).toLongLong(&ok) : -1;
        if (!ok || from < 0) invalid(QStringLiteral("Invalid page token."));
    }
    const qsizetype total = qsizetype(docs.size());
    // pageSize -1, which listRoute also uses for 0, takes everything from the start position on. A
    // start past the end gives an empty page and no token.
    const qsizetype to = pageSize > 0 ? std::min(total, from + pageSize) : total;
    const auto mask = maskFromQuery(req);
    // Every present document on the page passes the rules before any output is built, so one
    // refusal fails the whole request rather than cutting the list short.
    for (qsizetype k = from; k < to; ++k)
        if (!missing[size_t(k)]) rules::checkRead(s, uid, docs[size_t(k)], mask);
    Json out = Json::object();
    Json list = Json::array();
    for (qsizetype k = from; k < to; ++k)
        list.push_back(missing[size_t(k)] ? Json{{"name", fullName(s, docs[size_t(k)].path).toStdString()}} : toJson(s, docs[size_t(k)], mask));
    if (!list.empty()) out["documents"] = list;
    // A token is given only while entries remain after this page.
    if (to < total) out["nextPageToken"] = crypto::base64Url("@" + QByteArray::number(to)).toStdString();
    return Response::json(out);
}

Response listRoute(const Request &req, Services &s, const QStringList &path, const QString &uid) {
    // The parent's path is checked only for a nested collection. The root has no parent path.
    const QStringList parentPath = path.mid(0, path.size() - 1);
    if (!parentPath.isEmpty()) checkDocumentPath(parentPath, join(parentPath));
    int pageSize = -1;
    if (req.hasQuery(QStringLiteral("pageSize"))) {
        bool ok = false;
        pageSize = req.queryValue(QStringLiteral("pageSize")).toInt(&ok);
        if (!ok || pageSize < 0) invalid(QStringLiteral("Invalid value at 'page_size' (TYPE_INT32)"));
        // A page size of 0 counts as unset, so the whole collection is listed.
        if (pageSize == 0) pageSize = -1;
    }
    const QString orderBy = req.queryValue(QStringLiteral("orderBy")).trimmed();
    bool showMissing = false;
    if (req.hasQuery(QStringLiteral("showMissing"))) {
        const QString v = req.queryValue(QStringLiteral("showMissing"));
        if (v != QLatin1String("true") && v != QLatin1String("false"))
            invalid(QStringLiteral("Invalid value at 'show_missing' (TYPE_BOOL), \"%1\"").arg(v));
        showMissing = v == QLatin1String("true");
    }
    // Only the plain id-ordered listing stays here. Any orderBy or showMissing moves to
    // position-based pages.
    if (!orderBy.isEmpty() || showMissing) return orderedListRoute(req, s, path, pageSize, orderBy, showMissing, uid);
    QString after;
    const QString token = req.queryValue(QStringLiteral("pageToken"));
    if (!token.isEmpty()) {
        bool ok = false;
        // Here the token is the id of the previous page's last document, and listCollection starts
        // after it.
        after = QString::fromUtf8(crypto::fromBase64Url(token.toLatin1(), &ok));
        if (!ok) invalid(QStringLiteral("Invalid page token."));
    }
    // One more than asked tells whether another page follows.
    auto docs = listCollection(s, join(parentPath), path.last(), after, pageSize < 0 ? -1 : pageSize + 1, AsText{});
    // For example, pageSize 2 with three documents: three are read, more is true, the list is cut
    // to two, and the token holds the second id.
    const bool more = pageSize > 0 && int(docs.size()) > pageSize;
    if (more) docs.resize(size_t(pageSize));
    const auto mask = maskFromQuery(req);
    for (const auto &d : docs) rules::checkRead(s, uid, d, mask);
    // {"documents"?: [...], "nextPageToken"?}, each document as stored.
    std::string out = "{";
    if (!docs.empty()) {
        out += "\"documents\":[";
        for (size_t i = 0; i < docs.size(); ++i) {
            if (i > 0) out += ',';
            appendJsonText(out, s, docs[i], mask);
        }
        out += ']';
    }
    if (more) {
        const QString last = docs.back().path.mid(docs.back().path.lastIndexOf(QLatin1Char('/')) + 1);
        out += ",\"nextPageToken\":" + Json(crypto::base64Url(last.toUtf8()).toStdString()).dump();
    }
    out += '}';
    return Response::compactJson(out);
}

Response createRoute(const Request &req, Services &s, const QStringList &collection, const QString &uid) {
    const Json b = body(req);
    // The name may be absent, null or "", since the server chooses it from the URL and documentId.
    if (b.contains("name") && !b["name"].is_null() && b["name"] != "")
        invalid(QStringLiteral("Document name must not be set."));
    QString id = req.queryValue(QStringLiteral("documentId"));
    // A missing or empty documentId gives a random 20-character alphanumeric id.
    if (!req.hasQuery(QStringLiteral("documentId")) || id.isEmpty()) id = crypto::randomAlnum(20);
    QStringList path = collection;
    path.append(id);
    checkDocumentPath(path, join(path));
    const QString p = join(path);
    // The existence check, the put and the NumberWrites check all run in one database transaction.
    // Commit is reached only after numbers.check returns.
    DbTransaction tx(s.db());
    // A 409 is thrown if the document already exists.
    if (documentCreateMicros(s, p)) fail(409, "ALREADY_EXISTS", QStringLiteral("Document already exists: ") + fullName(s, p));
    const Json fields = normalizeFields(b.value("fields", Json::object()), QStringLiteral("document.fields"));
    // This is built before the put and checked after it, over the same path, inside the
    // transaction.
    const rules::NumberWrites numbers(s, uid, {p});
    const StoredDocument d = putDocument(s, p, fields, s.nextWriteMicros());
    numbers.check();
    tx.commit();
    // The response is made from the stored document putDocument returned, with the create and
    // update times of this write.
    return Response::json(toJson(s, d, maskFromQuery(req)));
}

// A PATCH is turned into a commit-style write: {"update": body, "updateMask"?,
// "currentDocument"?}. applyWrite then treats it as it treats one write of a commit.
Response patchRoute(const Request &req, Services &s, const QStringList &path, const QString &uid) {
    checkDocumentPath(path, join(path));
    const QString p = join(path);
    Json b = body(req);
    // Any name in the body is replaced by the name from the URL.
    b["name"] = fullName(s, p).toStdString();
    Json write = {{"update", b}};
    if (req.hasQuery(QStringLiteral("updateMask.fieldPaths"))) {
        Json paths = Json::array();
        for (const QString &f : req.queryValues(QStringLiteral("updateMask.fieldPaths"))) paths.push_back(f.toStdString());
        write["updateMask"] = {{"fieldPaths", paths}};
    }
    const Json pre = preconditionFromQuery(req);
    if (!pre.is_null()) write["currentDocument"] = pre;
    DbTransaction tx(s.db());
    const rules::NumberWrites numbers(s, uid, {p});
    applyWrite(s, write, s.nextWriteMicros(), QStringLiteral("document"));
    numbers.check();
    // The document is read again after the write to answer with what is now stored. The read rules
    // are checked before commit, so a refusal throws before anything is committed.
    const auto doc = getDocument(s, p);
    const auto mask = maskFromQuery(req);
    rules::checkRead(s, uid, *doc, mask);
    tx.commit();
    return Response::json(toJson(s, *doc, mask));
}

Response deleteRoute(const Request &req, Services &s, const QStringList &path, const QString &uid) {
    checkDocumentPath(path, join(path));
    const QString p = join(path);
    DbTransaction tx(s.db());
    // The precondition is checked against the document as it stands inside the transaction, before
    // the delete.
    checkPrecondition(s, p, getDocument(s, p), preconditionFromQuery(req));
    const rules::NumberWrites numbers(s, uid, {p});
    // The returned bool is not used. Deleting an absent document with no precondition still
    // answers {}.
    deleteDocument(s, p);
    numbers.check();
    tx.commit();
    return Response::json(Json::object());
}

// The names are handled in order, and the reply has one element per name. For each one, the path
// rules are checked, and the read rules are checked too when the document is found. A transaction
// records each read, including absent documents.
Response batchGetRoute(const Request &req, Services &s, const QString &uid) {
    const Json b = body(req);
    refuseReadTime(b);
    QString created;
    const QString tx = readTransaction(s, b, &created);
    QList<QStringList> mask;
    if (b.contains("mask") && b["mask"].is_object())
        for (const Json &p : b["mask"].value("fieldPaths", Json::array())) mask.append(parseFieldPath(QString::fromStdString(p.get<std::string>())));
    // The time is taken once, before the reads, and every element carries the same readTime.
    const std::string readTime = formatTimestamp(s.nowMicros()).toStdString();
    std::vector<std::optional<StoredDocument>> found;
    std::vector<Json> missing;
    const Json names = b.value("documents", Json::array());
    if (!names.is_array()) invalid(QStringLiteral("Invalid value at 'documents'."));
    for (const Json &n : names) {
        if (!n.is_string()) invalid(QStringLiteral("Invalid value at 'documents' (TYPE_STRING)"));
        const QString p = pathFromName(s, QString::fromStdString(n.get<std::string>()));
        rules::checkDocument(s, uid, p);
        auto doc = getDocument(s, p, AsText{});
        if (doc) rules::checkRead(s, uid, *doc, mask);
        if (!tx.isEmpty()) transactions::recordRead(s, tx, p, doc);
        found.push_back(std::move(doc));
        // The name is kept as given and is used only when found[i] is empty.
        missing.push_back(n);
    }
    // Written as text, each document as stored: the elements as
    // {"transaction"?, "found" | "missing", "readTime"}.
    const std::string readTimeMember = "\"readTime\":" + Json(readTime).dump();
    std::string out = "[";
    // The loop writes one element per name. With no names it still writes one element when a
    // transaction was begun, so its id reaches the caller, for example
    // [{"transaction":"…","readTime":"…"}]. With no names and no new transaction the reply is
    // "[]".
    for (size_t i = 0; i < found.size() || (i == 0 && !created.isEmpty()); ++i) {
        if (i > 0) out += ',';
        out += '{';
        // The new transaction's id goes on the first element only.
        if (i == 0 && !created.isEmpty()) out += "\"transaction\":" + Json(created.toStdString()).dump() + ',';
        if (i < found.size()) {
            if (found[i]) {
                out += "\"found\":";
                appendJsonText(out, s, *found[i], mask);
            } else {
                out += "\"missing\":" + missing[i].dump();
            }
            out += ',';
        }
        out += readTimeMember + '}';
    }
    out += ']';
    return Response::compactJson(out);
}

// The query runs under the parent document from the URL, or under the root when there is none. The
// collection rules are checked before the query runs, but only when from names exactly one
// collection by a string id.
Response runQueryRoute(const Request &req, Services &s, const QStringList &parent, const QString &uid) {
    if (!parent.isEmpty()) checkDocumentPath(parent, join(parent));
    const Json b = body(req);
    refuseReadTime(b);
    if (!b.contains("structuredQuery")) invalid(QStringLiteral("A query needs structuredQuery."));
    QString created;
    const QString tx = readTransaction(s, b, &created);
    const Json &query = b["structuredQuery"];
    const Json from = query.is_object() ? query.value("from", Json::array()) : Json::array();
    // This is a collection group query only when from has exactly one item and that item sets
    // allDescendants to true.
    const bool descendants = from.is_array() && from.size() == 1 && from[0].is_object() && from[0].value("allDescendants", false);
    if (from.is_array() && from.size() == 1 && from[0].is_object() && from[0].value("collectionId", Json()).is_string())
        rules::checkCollection(s, uid, join(parent), QString::fromStdString(from[0]["collectionId"].get<std::string>()),
                               descendants);
    QList<QStringList> projection;
    // runStructuredQuery fills projection from the query's select. The same list then serves as
    // the mask, both for the rules and for the output.
    const auto docs = runStructuredQuery(s, join(parent), query, &projection, /*asText=*/true);
    // A group query may reach below fiscal records too: refused like a read of one.
    for (const auto &d : docs) {
        // The results of a group query may lie at any depth, so each path also passes the document
        // rules.
        if (descendants) rules::checkDocument(s, uid, d.path);
        rules::checkRead(s, uid, d, projection);
    }
    const std::string readTime = formatTimestamp(s.nowMicros()).toStdString();
    // Reads are recorded only after every result has passed the rules.
    for (const auto &d : docs)
        if (!tx.isEmpty()) transactions::recordRead(s, tx, d.path, d);
    // Written as text, each document as stored: the elements as
    // {"transaction"?, "document"?, "readTime", "done"?}.
    const std::string readTimeMember = "\"readTime\":" + Json(readTime).dump();
    std::string out = "[";
    // At least one element is written even with no results, so the done marker and any new
    // transaction id are still sent. Zero results give [{"readTime":…,"done":true}].
    for (size_t i = 0; i < std::max<size_t>(docs.size(), 1); ++i) {
        if (i > 0) out += ',';
        out += '{';
        if (i == 0 && !created.isEmpty()) out += "\"transaction\":" + Json(created.toStdString()).dump() + ',';
        if (i < docs.size()) {
            out += "\"document\":";
            appendJsonText(out, s, docs[i], projection);
            out += ',';
        }
        out += readTimeMember;
        // The stream's last element says it is the last.
        if (i + 1 >= docs.size()) out += ",\"done\":true";
        out += '}';
    }
    out += ']';
    return Response::compactJson(out);
}

// A readOnly option that asks for a readTime gets 501. Any readOnly member makes the transaction
// read-only. A readWrite option, or no options, gives a read-write one.
Response beginTransactionRoute(const Request &req, Services &s) {
    const Json b = body(req);
    const Json options = b.value("options", Json::object());
    if (options.is_object() && options.contains("readOnly") && options["readOnly"].is_object() &&
        options["readOnly"].contains("readTime"))
        refuseReadTime(options["readOnly"]);
    const bool readOnly = options.is_object() && options.contains("readOnly");
    return Response::json({{"transaction", transactions::begin(s, readOnly).toStdString()}});
}

// The document a write of a commit changes; "" when the write is malformed
// (applyWrite refuses it).
QString writtenPath(Services &s, const Json &w) {
    const Json *name = nullptr;
    // The name is looked for under delete, then update.name, then transform.document, and the
    // first one present is used. pathFromName throws 400 for a name outside this project's
    // documents.
    if (!w.is_object()) return {};
    if (w.contains("delete")) name = &w["delete"];
    else if (w.contains("update") && w["update"].is_object() && w["update"].contains("name")) name = &w["update"]["name"];
    else if (w.contains("transform") && w["transform"].is_object() && w["transform"].contains("document"))
        name = &w["transform"]["document"];
    if (!name || !name->is_string()) return {};
    return pathFromName(s, QString::fromStdString(name->get<std::string>()));
}

// The first pass checks the document rules for every write's path before the write gate is taken,
// so a refusal waits on no lock.
Response commitRoute(const Request &req, Services &s, const QString &uid) {
    const Json b = body(req);
    const Json writes = b.value("writes", Json::array());
    if (!writes.is_array()) invalid(QStringLiteral("Invalid value at 'writes'."));
    QStringList written;
    for (const Json &w : writes)
        if (const QString path = writtenPath(s, w); !path.isEmpty()) {
            rules::checkDocument(s, uid, path);
            written.append(path);
        }
    // The transaction's reads are checked and its writes made as one step:
    // another commit landing in between would go unseen.
    std::lock_guard gate(s.db().writeGate());
    if (b.contains("transaction"))
        transactions::finishForCommit(s, QString::fromStdString(b["transaction"].get<std::string>()), !writes.empty());
    DbTransaction tx(s.db());
    const rules::NumberWrites numbers(s, uid, written);
    // One timestamp is shared by all writes, and it is also the commitTime of the reply.
    const qint64 commitMicros = s.nextWriteMicros();
    Json results = Json::array();
    int i = 0;
    // The results follow the order of the writes. An error names its write as "writes[i]".
    for (const Json &w : writes) results.push_back(applyWrite(s, w, commitMicros, QStringLiteral("writes[%1]").arg(i++)));
    numbers.check();
    tx.commit();
    // Nothing written, nothing to tell: the platform's emulator answers {}.
    if (results.empty()) return Response::json(Json::object());
    Json out;
    out["writeResults"] = results;
    out["commitTime"] = formatTimestamp(commitMicros).toStdString();
    return Response::json(out);
}

Response rollbackRoute(const Request &req, Services &s) {
    const Json b = body(req);
    // The transaction must be given as a string.
    if (!b.contains("transaction") || !b["transaction"].is_string()) invalid(QStringLiteral("A rollback needs a transaction."));
    transactions::rollback(s, QString::fromStdString(b["transaction"].get<std::string>()));
    return Response::json(Json::object());
}

// The checks run in this order: project (403), database (404), URL shape (404 or 400), then the
// token (401/403). So a malformed URL is refused before any credential is looked at.
Response handle(const Request &req, Services &s) {
    if (req.segments.at(2) != s.projectId())
        fail(403, "PERMISSION_DENIED", QStringLiteral("Permission denied on resource project %1.").arg(req.segments.at(2)));
    if (req.segments.at(4) != QLatin1String("(default)"))
        fail(404, "NOT_FOUND", QStringLiteral("The database %1 does not exist for project %2").arg(req.segments.at(4), s.projectId()));
    const Target t = parseTarget(req);
    const QString uid = requireAuth(req, s);
    const bool docPath = !t.path.isEmpty() && t.path.size() % 2 == 0;
    // runQuery may carry a parent path. The other verbs are allowed only on the bare documents
    // root. Verbs outside kVerbs never reach here, so the last case is rollback.
    if (!t.verb.isEmpty()) {
        if (t.verb == QLatin1String("runQuery")) return runQueryRoute(req, s, t.path, uid);
        if (!t.path.isEmpty()) fail(404, "NOT_FOUND", QStringLiteral("The requested URL %1 was not found on this server.").arg(req.path));
        if (t.verb == QLatin1String("batchGet")) return batchGetRoute(req, s, uid);
        if (t.verb == QLatin1String("commit")) return commitRoute(req, s, uid);
        if (t.verb == QLatin1String("beginTransaction")) return beginTransactionRoute(req, s);
        return rollbackRoute(req, s);
    }
    // The path rules are checked before the method is looked at. The bare root gets no path check
    // here.
    if (!t.path.isEmpty()) {
        if (docPath) rules::checkDocument(s, uid, join(t.path));
        else rules::checkCollection(s, uid, join(t.path.mid(0, t.path.size() - 1)), t.path.last(), false);
    }
    if (req.method == "GET") {
        // A GET on the bare documents root is refused with 400.
        if (t.path.isEmpty()) invalid(QStringLiteral("A collection id is required."));
        return docPath ? getDocumentRoute(req, s, t.path, uid) : listRoute(req, s, t.path, uid);
    }
    // Creation is a POST on a collection path.
    if (req.method == "POST" && !t.path.isEmpty() && !docPath) return createRoute(req, s, t.path, uid);
    if (req.method == "PATCH" && docPath) return patchRoute(req, s, t.path, uid);
    if (req.method == "DELETE" && docPath) return deleteRoute(req, s, t.path, uid);
    // PATCH or DELETE on a collection path gets a 400 that counts the segments. For example,
    // "users" has 1. Other cases, such as a POST on a document or another method, fall through to
    // 404.
    if (!docPath && (req.method == "PATCH" || req.method == "DELETE"))
        invalid(QStringLiteral("Document name \"%1\" has %2 path segment(s), expected an even number.")
                    .arg(fullName(s, join(t.path))).arg(t.path.size()));
    fail(404, "NOT_FOUND", QStringLiteral("The requested URL %1 was not found on this server.").arg(req.path));
}

} // namespace

// One route takes every Firestore URL. The two single stars are the project and the database,
// which handle checks, and the trailing "**" is the rest, which parseTarget splits.
void registerFirestoreRoutes(RouteTable &table) {
    table.add({QStringLiteral("firestore"),
               {QStringLiteral("v1"), QStringLiteral("projects"), QStringLiteral("*"), QStringLiteral("databases"),
                QStringLiteral("*"), QStringLiteral("**")},
               {},
               handle,
               classify,
               /*admin=*/false,
               /*concurrent=*/true});
}

} // namespace sandbox
