/*
 * Drives the sandbox's Firestore REST emulation over HTTP and checks its replies, error envelopes
 * and stored state against how the service behaves: document create, read, list, update and
 * delete, value kinds, update masks and preconditions, paging, structured queries with filters,
 * ordering, projections and equality lookups, batch reads, atomic commits with transforms and
 * transactions, concurrent clients, and the access rules on fiscal records and numbering
 * documents. FirestoreTest starts the sandbox through SandboxFixture, creates one account in SetUp
 * and sends that account's ID token as a bearer header from its helpers, while the raw request
 * calls and documentsUrl come from the base fixture. Most tests write documents first and then
 * read them back through several routes. One test compares the value order keys with compareValues
 * directly, with no server involved.
 */
#include "sandbox_test_helpers.h"

#include "sandbox/firestore/values.h"
#include "sandbox/server/services.h"
#include "sandbox/store/database.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace sandbox_tests;
using testing_support::SandboxAccount;
using testing_support::SandboxFixture;

namespace {

class FirestoreTest : public SandboxFixture {
protected:
    // The base SetUp runs first because createAccount needs the running sandbox; the token is kept
    // apart from the account so a test can replace it, as the reopened-folder test does after
    // restartSandbox.
    void SetUp() override {
        SandboxFixture::SetUp();
        account = createAccount();
        token = account.idToken;
    }
    // Built from token on each call, so reassigning token redirects every later helper request.
    platform::HttpHeaders auth() const { return bearer(token); }
    // The full resource name as replies and error messages spell it: "fretes/f1" becomes
    // "projects/<project id>/databases/(default)/documents/fretes/f1".
    QString name(const QString &path) const {
        return QStringLiteral("projects/%1/databases/(default)/documents/%2").arg(projectId(), path);
    }
    platform::HttpResponse getDoc(const QString &path) { return get(documentsUrl(path), auth()); }
    // A PATCH of {"fields": fields}; the optional query carries updateMask or currentDocument
    // preconditions, and without one the document is created or replaced whole, as the update-mask
    // test shows.
    platform::HttpResponse setDoc(const QString &path, const Json &fields, const QString &query = {}) {
        QUrl url = documentsUrl(path);
        if (!query.isEmpty()) url.setQuery(query);
        return patch(url, {{"fields", fields}}, auth());
    }
    platform::HttpResponse commit(const Json &body) { return post(documentsUrl({}, ":commit"), body, auth()); }
    // The status check is non-fatal so a failing query still returns its parsed body; parent names
    // the document the query runs under, empty meaning the database root.
    Json runQuery(const Json &structuredQuery, const QString &parent = {}) {
        const auto r = post(documentsUrl(parent, ":runQuery"), {{"structuredQuery", structuredQuery}}, auth());
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json();
    }
    // Takes the last path segment of each streamed document name, so ".../documents/fretes/a"
    // gives "a", in stream order; elements without a document, such as the lone readTime element
    // of an empty result, are skipped.
    static std::vector<std::string> ids(const Json &runQueryReply) {
        std::vector<std::string> out;
        for (const Json &e : runQueryReply)
            if (e.contains("document")) {
                const std::string n = e["document"]["name"];
                out.push_back(n.substr(n.rfind('/') + 1));
            }
        return out;
    }
    static Json str(const char *s) { return {{"stringValue", s}}; }
    // Integers travel as decimal strings inside integerValue, as the REST format writes them:
    // num(3) gives {"integerValue": "3"}.
    static Json num(int n) { return {{"integerValue", std::to_string(n)}}; }

    SandboxAccount account;
    QString token;
};

// No header is refused as 403 PERMISSION_DENIED, an unverifiable token as 401 UNAUTHENTICATED, and
// a commit is gated like a read.
TEST_F(FirestoreTest, EveryCallNeedsAValidBearerToken) {
    const auto none = get(documentsUrl("fretes/a"));
    EXPECT_EQ(none.status, 403);
    EXPECT_EQ(errorStatus(none), "PERMISSION_DENIED");
    const auto bad = get(documentsUrl("fretes/a"), bearer("garbage"));
    EXPECT_EQ(bad.status, 401);
    EXPECT_EQ(errorStatus(bad), "UNAUTHENTICATED");
    EXPECT_EQ(post(documentsUrl({}, ":commit"), {{"writes", Json::array()}}).status, 403);
}

TEST_F(FirestoreTest, CreateGetListAndDeleteKeepTimesAndTheNotFoundMessage) {
    const auto missing = getDoc("fretes/nope");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(errorStatus(missing), "NOT_FOUND");
    // The not-found message quotes the full resource name.
    EXPECT_EQ(errorMessage(missing), "Document \"" + name("fretes/nope").toStdString() + "\" not found.");

    QUrl create = documentsUrl("fretes");
    create.setQuery("documentId=f1");
    const auto c = post(create, {{"fields", {{"status", str("publicado")}}}}, auth());
    ASSERT_EQ(c.status, 200) << c.body.toStdString();
    EXPECT_EQ(c.json()["name"], name("fretes/f1").toStdString());
    // A fresh document's create and update times are the same instant.
    EXPECT_EQ(c.json()["createTime"], c.json()["updateTime"]);

    const auto again = post(create, {{"fields", Json::object()}}, auth());
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(errorStatus(again), "ALREADY_EXISTS");
    EXPECT_EQ(errorMessage(again), "Document already exists: " + name("fretes/f1").toStdString());

    // Without documentId the server picks the id, and it is 20 characters long.
    const auto generated = post(documentsUrl("fretes"), {{"fields", {{"n", num(1)}}}}, auth());
    ASSERT_EQ(generated.status, 200);
    const std::string gname = generated.json()["name"];
    const std::string gid = gname.substr(gname.rfind('/') + 1);
    EXPECT_EQ(gid.size(), 20u);

    const auto updated = setDoc("fretes/f1", {{"status", str("vinculado")}});
    ASSERT_EQ(updated.status, 200);
    EXPECT_EQ(updated.json()["createTime"], c.json()["createTime"]);
    // An update keeps createTime and moves updateTime forward; the two times are compared as
    // strings.
    EXPECT_GT(updated.json()["updateTime"].get<std::string>(), c.json()["updateTime"].get<std::string>());

    const auto list = get(documentsUrl("fretes"), auth());
    ASSERT_EQ(list.status, 200);
    // f1 and the document with the generated id.
    EXPECT_EQ(list.json()["documents"].size(), 2u);

    EXPECT_EQ(del(documentsUrl("fretes/f1"), auth()).status, 200);
    EXPECT_EQ(getDoc("fretes/f1").status, 404);
    EXPECT_EQ(del(documentsUrl("fretes/f1"), auth()).body.trimmed(), "{}"); // deleting a missing document succeeds
}

// Documents go out as their stored text: every reading route still answers
// with the layout of its JSON written whole (dump with an indent of two),
// whatever the texts hold, and a query still reads the fields it filters by.
TEST_F(FirestoreTest, ReadsAnswerStoredTextsInTheLayoutOfTheirJson) {
    // Values that break naive text handling: quotes, backslashes and brackets inside a string,
    // non-ASCII text, an empty map, an array holding an empty map, an array value without values,
    // and a double; k lets a query filter and order beside them.
    const Json tricky = {{"q", str("a \"b\" \\\" {c}, [d]: e\\")},
                         {"u", str("ação – ☃")},
                         {"empty", {{"mapValue", Json::object()}}},
                         {"list", {{"arrayValue", {{"values", Json::array({num(1), {{"mapValue", Json::object()}}})}}}}},
                         {"none", {{"arrayValue", Json::object()}}},
                         {"d", {{"doubleValue", 2.5}}},
                         {"k", str("x")}};
    ASSERT_EQ(setDoc("col/a", tricky).status, 200);
    ASSERT_EQ(setDoc("col/b", {{"k", str("y")}}).status, 200);
    ASSERT_EQ(setDoc("col/c", Json::object()).status, 200);
    // The middle name in the batch does not exist, so the reply's second element is a missing
    // entry.
    const Json from = Json::array({{{"collectionId", "col"}}});
    const Json byK = {{"fieldFilter", {{"field", {{"fieldPath", "k"}}}, {"op", "EQUAL"}, {"value", str("x")}}}};
    const Json batch = {{"documents", Json::array({name("col/a").toStdString(), name("col/none").toStdString(),
                                                   name("col/c").toStdString()})}};
    QUrl paged = documentsUrl("col");
    paged.setQuery(QStringLiteral("pageSize=1"));
    // Nine read routes: a full document, one without fields, a whole list, a one-document page, a
    // batch read, an empty batch read opening a transaction, a filtered query, an ordered limited
    // query, and a query over an empty collection opening a transaction.
    const platform::HttpResponse answers[] = {
        getDoc("col/a"),
        getDoc("col/c"),
        get(documentsUrl("col"), auth()),
        get(paged, auth()),
        post(documentsUrl({}, ":batchGet"), batch, auth()),
        post(documentsUrl({}, ":batchGet"), {{"documents", Json::array()}, {"newTransaction", Json::object()}}, auth()),
        post(documentsUrl({}, ":runQuery"), {{"structuredQuery", {{"from", from}, {"where", byK}}}}, auth()),
        post(documentsUrl({}, ":runQuery"), {{"structuredQuery", {{"from", from}, {"orderBy", Json::array({{{"field", {{"fieldPath", "k"}}}, {"direction", "DESCENDING"}}})}, {"limit", 1}}}}, auth()),
        post(documentsUrl({}, ":runQuery"), {{"structuredQuery", {{"from", Json::array({{{"collectionId", "none"}}})}}}, {"newTransaction", Json::object()}}, auth()),
    };
    for (const auto &r : answers) {
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        // Re-dumping the parsed body with an indent of two must reproduce it byte for byte, so a
        // reply pieced together from stored field texts with any other spacing or escaping fails.
        EXPECT_EQ(r.body.toStdString(), Json::parse(r.body.toStdString()).dump(2)) << r.body.toStdString();
    }
    EXPECT_EQ(answers[0].json()["fields"], tricky);
    // col/c was written with an empty field map, and its reply carries no fields key at all.
    EXPECT_FALSE(answers[1].json().contains("fields"));
    EXPECT_EQ(answers[2].json()["documents"].size(), 3u);
    // With one document per page and three documents, a token for the next page must be given.
    EXPECT_TRUE(answers[3].json().contains("nextPageToken"));
    EXPECT_EQ(answers[4].json()[1]["missing"], name("col/none").toStdString());
    EXPECT_EQ(ids(answers[6].json()), std::vector<std::string>{"a"});
    EXPECT_EQ(answers[6].json()[0]["document"]["fields"], tricky);
    // Descending by k puts b ("y") ahead of a ("x"), and the limit keeps only b.
    EXPECT_EQ(ids(answers[7].json()), std::vector<std::string>{"b"});
    // Even with no documents found, the reply's first element carries the new transaction.
    EXPECT_TRUE(answers[8].json()[0].contains("transaction"));
}

// An id holding blanks and colons must round-trip as one segment and come back in the resource
// name unchanged.
TEST_F(FirestoreTest, IdsWithBlanksColonsAndSlashEncodedStayOneSegment) {
    ASSERT_EQ(setDoc("cte/2024-05-07 10:30:00", {{"nCT", num(1)}}).status, 200);
    const auto r = getDoc("cte/2024-05-07 10:30:00");
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json()["name"], name("cte/2024-05-07 10:30:00").toStdString());
    // %2F inside an id is refused, not read as a deeper path.
    const QUrl slash(documentsUrl().toString() + "/cte/a%2Fb", QUrl::StrictMode);
    // StrictMode keeps %2F encoded in the URL, so the server receives it and refuses the id with
    // 400.
    EXPECT_EQ(get(slash, auth()).status, 400);
}

TEST_F(FirestoreTest, IntegersDoublesAndOtherKindsComeBackAsSent) {
    const Json fields = {{"int", num(3)},
                         {"big", {{"integerValue", "9007199254740993"}}},
                         {"dbl", {{"doubleValue", 3.0}}},
                         {"frac", {{"doubleValue", 0.1}}},
                         {"intAsNumber", {{"integerValue", 7}}},
                         {"nul", {{"nullValue", "NULL_VALUE"}}},
                         {"ref", {{"referenceValue", name("x/y").toStdString()}}},
                         {"geo", {{"geoPointValue", {{"latitude", -23.5}, {"longitude", -46.6}}}}},
                         {"ts", {{"timestampValue", "2024-05-07T05:28:49.176094Z"}}},
                         {"arr", {{"arrayValue", {{"values", Json::array({num(1), {{"doubleValue", 1.5}}})}}}}}};
    ASSERT_EQ(setDoc("kinds/k", fields).status, 200);
    const Json got = getDoc("kinds/k").json()["fields"];
    EXPECT_EQ(got["int"], num(3));
    // The integer is one no double holds exactly, so it survives only because it stays text.
    EXPECT_EQ(got["big"]["integerValue"], "9007199254740993");
    // 3.0 must stay a double and not turn into an integer.
    ASSERT_TRUE(got["dbl"]["doubleValue"].is_number_float());
    EXPECT_EQ(got["dbl"]["doubleValue"].get<double>(), 3.0);
    // 0.1 must come back as the same double, with no precision lost in storage.
    EXPECT_EQ(got["frac"]["doubleValue"].get<double>(), 0.1);
    // Sent as a JSON number, the integer comes back in the usual decimal-string form.
    EXPECT_EQ(got["intAsNumber"], num(7));
    // "NULL_VALUE" on the way in comes back as JSON null.
    EXPECT_TRUE(got["nul"]["nullValue"].is_null());
    EXPECT_EQ(got["ref"], fields["ref"]);
    EXPECT_EQ(got["geo"], fields["geo"]);
    EXPECT_EQ(got["ts"], fields["ts"]);
    EXPECT_EQ(got["arr"], fields["arr"]);

    // A non-numeric integer and a value naming two kinds are both rejected, and neither request
    // creates the document.
    EXPECT_EQ(setDoc("kinds/bad", {{"x", {{"integerValue", "abc"}}}}).status, 400);
    EXPECT_EQ(setDoc("kinds/bad", {{"x", {{"stringValue", "a"}, {"integerValue", "1"}}}}).status, 400);
    EXPECT_EQ(getDoc("kinds/bad").status, 404);
}

// Seeds a top field, a field to keep, a map with two members, and a field name with a blank that
// needs back quotes in a path.
TEST_F(FirestoreTest, UpdateMaskTouchesOnlyItsPathsDottedAndBackQuoted) {
    ASSERT_EQ(setDoc("d/1", {{"a", num(1)},
                             {"keep", num(2)},
                             {"m", {{"mapValue", {{"fields", {{"x", num(1)}, {"y", num(2)}}}}}}},
                             {"chave CTE", str("old")}})
                  .status,
              200);
    // The mask names a top field, one member of a map, the blank-holding name in back quotes, and
    // gone, which is in neither the document nor the body.
    const auto r = setDoc("d/1", {{"a", num(10)}, {"m", {{"mapValue", {{"fields", {{"x", num(5)}}}}}}}, {"chave CTE", str("new")}},
                          "updateMask.fieldPaths=a&updateMask.fieldPaths=m.x&updateMask.fieldPaths=%60chave%20CTE%60"
                          "&updateMask.fieldPaths=gone");
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const Json f = getDoc("d/1").json()["fields"];
    EXPECT_EQ(f["a"], num(10));
    EXPECT_EQ(f["keep"], num(2));
    EXPECT_EQ(f["m"]["mapValue"]["fields"]["x"], num(5));
    // Masking m.x leaves the map's other member y as it was.
    EXPECT_EQ(f["m"]["mapValue"]["fields"]["y"], num(2));
    EXPECT_EQ(f["chave CTE"], str("new"));

    // A masked path absent from the body is deleted.
    ASSERT_EQ(setDoc("d/1", Json::object(), "updateMask.fieldPaths=keep").status, 200);
    EXPECT_FALSE(getDoc("d/1").json()["fields"].contains("keep"));
    // Without a mask the document is replaced whole.
    ASSERT_EQ(setDoc("d/1", {{"only", num(1)}}).status, 200);
    EXPECT_EQ(getDoc("d/1").json()["fields"].size(), 1u);
    // An unquoted non-simple name is refused.
    EXPECT_EQ(setDoc("d/1", Json::object(), "updateMask.fieldPaths=chave%20CTE").status, 400);
}

// Each precondition failure answers with the status and message the service would give.
TEST_F(FirestoreTest, PreconditionsAnswerTheServiceErrors) {
    const auto missing = setDoc("p/1", {{"a", num(1)}}, "currentDocument.exists=true");
    EXPECT_EQ(missing.status, 404);
    // With exists=true a missing document gives 404, and the write does not create it.
    EXPECT_EQ(errorMessage(missing), "No document to update: " + name("p/1").toStdString());
    EXPECT_EQ(getDoc("p/1").status, 404);

    const auto created = setDoc("p/1", {{"a", num(1)}}, "currentDocument.exists=false");
    ASSERT_EQ(created.status, 200);
    const auto exists = setDoc("p/1", {{"a", num(2)}}, "currentDocument.exists=false");
    EXPECT_EQ(exists.status, 409);
    EXPECT_EQ(errorStatus(exists), "ALREADY_EXISTS");

    // The update-time precondition must match the current updateTime exactly: t1 matches once, and
    // after that write it is stale, giving 400 FAILED_PRECONDITION and leaving a at 3.
    const std::string t1 = created.json()["updateTime"];
    const auto ok = setDoc("p/1", {{"a", num(3)}}, "currentDocument.updateTime=" + QString::fromStdString(t1));
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    const auto stale = setDoc("p/1", {{"a", num(4)}}, "currentDocument.updateTime=" + QString::fromStdString(t1));
    EXPECT_EQ(stale.status, 400);
    EXPECT_EQ(errorStatus(stale), "FAILED_PRECONDITION");
    EXPECT_EQ(getDoc("p/1").json()["fields"]["a"], num(3));

    QUrl delUrl = documentsUrl("p/404");
    delUrl.setQuery("currentDocument.exists=true");
    // With an exists precondition, deleting a missing document fails, unlike a plain delete.
    EXPECT_EQ(del(delUrl, auth()).status, 404);
}

// Five documents paged two at a time come as 2, 2 and 1, so three pages, the last without
// nextPageToken; the cap of ten pages stops a token that never ends, and e2's document must not
// appear.
TEST_F(FirestoreTest, ListPagesThroughACollectionAndSubCollections) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(setDoc(QStringLiteral("empresas/e1/galpoes/g%1").arg(i), {{"i", num(i)}}).status, 200);
    ASSERT_EQ(setDoc("empresas/e2/galpoes/other", {{"i", num(9)}}).status, 200);
    std::vector<std::string> seen;
    QString pageToken;
    int pages = 0;
    do {
        QUrl url = documentsUrl("empresas/e1/galpoes");
        QUrlQuery q;
        q.addQueryItem("pageSize", "2");
        if (!pageToken.isEmpty()) q.addQueryItem("pageToken", pageToken);
        url.setQuery(q);
        const Json page = get(url, auth()).json();
        for (const Json &d : page["documents"]) seen.push_back(d["name"]);
        pageToken = page.contains("nextPageToken") ? QString::fromStdString(page["nextPageToken"].get<std::string>()) : QString();
        ++pages;
    } while (!pageToken.isEmpty() && pages < 10);
    EXPECT_EQ(pages, 3);
    ASSERT_EQ(seen.size(), 5u);
    // Pages come in name order, g0 first and g4 last.
    EXPECT_EQ(seen.front(), name("empresas/e1/galpoes/g0").toStdString());
    EXPECT_EQ(seen.back(), name("empresas/e1/galpoes/g4").toStdString());
}

TEST_F(FirestoreTest, RunQueryFiltersOrdersAndLimits) {
    // Four freights: two share a price of 200, and d has an empty drivers array.
    struct Row { const char *id; const char *company; int price; std::vector<const char *> drivers; };
    const Row rows[] = {{"a", "c1", 300, {"d1"}}, {"b", "c1", 100, {"d2"}}, {"c", "c2", 200, {"d1", "d2"}}, {"d", "c1", 200, {}}};
    for (const Row &r : rows) {
        Json drivers = Json::array();
        for (const char *d : r.drivers) drivers.push_back(str(d));
        ASSERT_EQ(setDoc(QStringLiteral("fretes/") + r.id,
                         {{"companyId", str(r.company)}, {"price", num(r.price)}, {"drivers", {{"arrayValue", {{"values", drivers}}}}}})
                      .status,
                  200);
    }
    // op defaults to the name EQUAL but also takes an enum number, as the composite case passes.
    const auto eq = [](const char *field, Json value, Json op = "EQUAL") {
        return Json{{"fieldFilter", {{"field", {{"fieldPath", field}}}, {"op", op}, {"value", value}}}};
    };
    const Json from = Json::array({{{"collectionId", "fretes"}}});

    // Without an order, results come by document name.
    EXPECT_EQ(ids(runQuery({{"from", from}, {"where", eq("companyId", str("c1"))}})), (std::vector<std::string>{"a", "b", "d"}));
    // Two filters joined by AND, enums given as numbers.
    EXPECT_EQ(ids(runQuery({{"from", from},
                            {"where", {{"compositeFilter", {{"op", 1}, {"filters", Json::array({eq("companyId", str("c1"), 5),
                                                                                                eq("drivers", str("d1"), 7)})}}}}}})),
              (std::vector<std::string>{"a"}));
    // ARRAY_CONTAINS matches any element: d2 is in b's and c's lists.
    EXPECT_EQ(ids(runQuery({{"from", from}, {"where", eq("drivers", str("d2"), "ARRAY_CONTAINS")}})), (std::vector<std::string>{"b", "c"}));
    // An inequality orders by its field first, then by name: c and d (200) before a (300), while b
    // (100) is filtered out.
    EXPECT_EQ(ids(runQuery({{"from", from}, {"where", eq("price", num(200), "GREATER_THAN_OR_EQUAL")}})),
              (std::vector<std::string>{"c", "d", "a"}));
    // Ties break by name in the direction of the last order: descending gives a (300), then d
    // before c at 200, cut to two.
    EXPECT_EQ(ids(runQuery({{"from", from},
                            {"orderBy", Json::array({{{"field", {{"fieldPath", "price"}}}, {"direction", "DESCENDING"}}})},
                            {"limit", 2}})),
              (std::vector<std::string>{"a", "d"}));
    // Ascending price runs b, c, d, a; the offset skips b and the limit keeps c and d.
    EXPECT_EQ(ids(runQuery({{"from", from}, {"orderBy", Json::array({{{"field", {{"fieldPath", "price"}}}}})}, {"offset", 1}, {"limit", 2}})),
              (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(ids(runQuery({{"from", from}, {"orderBy", Json::array({{{"field", {{"fieldPath", "__name__"}}}, {"direction", "DESCENDING"}}})}})),
              (std::vector<std::string>{"d", "c", "b", "a"}));
    // Doubles and integers compare as numbers.
    EXPECT_EQ(ids(runQuery({{"from", from}, {"where", eq("price", {{"doubleValue", 100.0}})}})), (std::vector<std::string>{"b"}));

    // A query matching nothing still streams one element, with a readTime and done but no
    // document.
    const Json none = runQuery({{"from", from}, {"where", eq("companyId", str("zz"))}});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].contains("readTime"));
    EXPECT_FALSE(none[0].contains("document"));
    EXPECT_EQ(none[0]["done"], true);

    // An unknown operator name is a bad request.
    const auto badOp = post(documentsUrl({}, ":runQuery"), {{"structuredQuery", {{"from", from}, {"where", eq("price", num(1), "LIKE")}}}}, auth());
    EXPECT_EQ(badOp.status, 400);
}

// A projection reads only some fields of each document: they come back
// exactly as stored, and the filter and order still see fields not asked for.
TEST_F(FirestoreTest, AProjectedQueryGivesTheAskedFieldsAsStored) {
    // A 3000-character text, so a stored field can be large in some documents and small in others.
    const std::string large(3000, 'p');
    // Every document holds the same wide set of kinds, including -0.0, 1e300, an integer past
    // double precision, control characters and a nested map; only n, grupo and the size of foto
    // differ.
    const auto put = [&](const char *id, int n, const char *group, bool largeText) {
        Json fields = {{"n", num(n)},
                       {"grupo", str(group)},
                       {"big", {{"integerValue", "9007199254740993"}}},
                       {"frac", {{"doubleValue", 0.1}}},
                       {"negzero", {{"doubleValue", -0.0}}},
                       {"huge", {{"doubleValue", 1e300}}},
                       {"nul", {{"nullValue", nullptr}}},
                       {"ts", {{"timestampValue", "2024-05-07T05:28:49.176094Z"}}},
                       {"texto", str("\u00c1lvaro \"aspas\" \\ \n\x01 \u2603")},
                       {"foto", {{"stringValue", largeText ? large : std::string("pequena")}}},
                       {"mapa", {{"mapValue", {{"fields", {{"x", num(n)}, {"y", str("y")}}}}}}},
                       {"arr", {{"arrayValue", {{"values", Json::array({num(1), {{"doubleValue", 1.5}}})}}}}}};
        ASSERT_EQ(setDoc(QStringLiteral("proj/") + id, fields).status, 200);
    };
    // Group x holds a (3), b (9) and d (7), and c (5) is in y; descending by n the whole
    // collection runs b, d, c, a.
    put("a", 3, "x", true);
    put("b", 9, "x", false);
    put("c", 5, "y", true);
    put("d", 7, "x", true);
    const Json from = Json::array({{{"collectionId", "proj"}}});
    const Json inX = {{"fieldFilter", {{"field", {{"fieldPath", "grupo"}}}, {"op", "EQUAL"}, {"value", str("x")}}}};
    const Json byNDown = Json::array({{{"field", {{"fieldPath", "n"}}}, {"direction", "DESCENDING"}}});
    // The same field set the way the service masks a single read.
    const auto masked = [&](const std::string &id, const std::vector<const char *> &paths) {
        QUrlQuery mask;
        for (const char *p : paths) mask.addQueryItem("mask.fieldPaths", p);
        QUrl url = documentsUrl(QString::fromStdString("proj/" + id));
        url.setQuery(mask);
        return nlohmann::json::parse(get(url, auth()).json().value("fields", Json::object()).dump());
    };
    const auto check = [&](const char *when) {
        // Projections of one field, a large field, many kinds, a map member, an absent field, only
        // the name, and two fields of which the filter uses one.
        const std::vector<std::vector<const char *>> selects = {
            {"n"}, {"foto"}, {"foto", "texto", "big", "frac", "negzero", "huge", "nul", "ts", "arr"}, {"mapa.x"},
            {"nada"}, {"__name__"}, {"grupo", "n"}};
        for (const auto &paths : selects)
            for (const Json &where : {Json(), inX}) {
                Json q = {{"from", from}, {"orderBy", byNDown}};
                if (!where.is_null()) q["where"] = where;
                // The unprojected query gives the expected ids and order; adding select must
                // change neither, because filter and order read fields the projection leaves out.
                const std::vector<std::string> want = ids(runQuery(q));
                Json select = Json::array();
                for (const char *p : paths) select.push_back({{"fieldPath", p}});
                q["select"] = {{"fields", select}};
                const Json reply = runQuery(q);
                EXPECT_EQ(ids(reply), want) << when << " " << q.dump();
                for (const Json &e : reply) {
                    if (!e.contains("document")) continue;
                    const std::string n = e["document"]["name"];
                    // Each projected document must hold exactly the fields the masked single read
                    // gives for the same paths.
                    EXPECT_EQ(nlohmann::json::parse(e["document"].value("fields", Json::object()).dump()),
                              masked(n.substr(n.rfind('/') + 1), paths))
                        << when << " " << q.dump();
                }
            }
    };
    check("as written");
    // A field that grows large, one that shrinks, a document that goes.
    put("b", 9, "x", true);
    put("a", 4, "x", false);
    ASSERT_EQ(del(documentsUrl("proj/d"), auth()).status, 200);
    check("after changes");
}

// An equality finds its candidates through an index: every stored value equal
// to the one asked is found, in that collection only.
TEST_F(FirestoreTest, AnEqualityFindsEveryEqualValueOfItsCollection) {
    // Values whose equality crosses kinds: 1 and 1.0, -0.0 and 0, NaN, null, the text "1", a map,
    // a timestamp, and an integer past double precision; eq/i has no v at all.
    const struct {
        const char *path;
        Json v;
    } docs[] = {{"eq/a", num(1)},
                {"eq/b", {{"doubleValue", 1.0}}},
                {"eq/c", {{"doubleValue", -0.0}}},
                {"eq/d", num(0)},
                {"eq/e", {{"doubleValue", "NaN"}}},
                {"eq/f", {{"nullValue", nullptr}}},
                {"eq/g", str("1")},
                {"eq/h", {{"mapValue", {{"fields", {{"x", num(1)}}}}}}},
                {"eq/i", Json()},
                {"eq/j", {{"timestampValue", "2024-05-07T05:28:49Z"}}},
                {"eq/k", {{"integerValue", "9007199254740993"}}},
                {"outro/x/eq/a", num(1)},
                {"eq2/a", num(1)}};
    for (const auto &d : docs) {
        // w is "sim" only for eq/b, which the AND case relies on; v is left out where the table
        // holds Json().
        Json fields = {{"w", str(std::string(d.path) == "eq/b" ? "sim" : "nao")}};
        if (!d.v.is_null()) fields["v"] = d.v;
        ASSERT_EQ(setDoc(d.path, fields).status, 200);
    }
    const auto eq = [](const char *field, const Json &value) {
        return Json{{"fieldFilter", {{"field", {{"fieldPath", field}}}, {"op", "EQUAL"}, {"value", value}}}};
    };
    const auto composite = [](const char *op, const Json &a, const Json &b) {
        return Json{{"compositeFilter", {{"op", op}, {"filters", Json::array({a, b})}}}};
    };
    // The query reads only the root collection eq, so outro/x/eq/a, a nested collection of the
    // same name, and eq2/a must never match.
    const Json from = Json::array({{{"collectionId", "eq"}}});
    // Integer and double 1 match each other; 0.0 matches both -0.0 and integer 0; NaN matches
    // nothing, its own document included; timestamps match across fraction-digit forms; the large
    // integer matches only itself.
    const struct {
        const char *what;
        Json where;
        std::vector<std::string> want;
    } cases[] = {
        {"integer", eq("v", num(1)), {"a", "b"}},
        {"double", eq("v", {{"doubleValue", 1.0}}), {"a", "b"}},
        {"zero", eq("v", {{"doubleValue", 0.0}}), {"c", "d"}},
        {"NaN equals nothing", eq("v", {{"doubleValue", "NaN"}}), {}},
        {"null", eq("v", {{"nullValue", nullptr}}), {"f"}},
        {"text", eq("v", str("1")), {"g"}},
        {"map", eq("v", {{"mapValue", {{"fields", {{"x", num(1)}}}}}}), {"h"}},
        {"timestamp", eq("v", {{"timestampValue", "2024-05-07T05:28:49.000Z"}}), {"j"}},
        {"beyond a double", eq("v", {{"integerValue", "9007199254740993"}}), {"k"}},
        {"and", composite("AND", eq("v", num(1)), eq("w", str("sim"))), {"b"}},
        {"or", composite("OR", eq("v", num(1)), eq("v", str("1"))), {"a", "b", "g"}},
    };
    for (const auto &c : cases)
        for (const bool projected : {false, true}) {
            Json q = {{"from", from}, {"where", c.where}};
            if (projected) q["select"] = {{"fields", Json::array({{{"fieldPath", "w"}}})}};
            // Each case runs plain and projected to w, so a projection cannot change which
            // documents the lookup finds.
            EXPECT_EQ(ids(runQuery(q)), c.want) << c.what << (projected ? " projected" : "");
        }
    // Changed and deleted documents leave the index at once.
    ASSERT_EQ(setDoc("eq/a", {{"v", num(2)}}).status, 200);
    ASSERT_EQ(del(documentsUrl("eq/b"), auth()).status, 200);
    EXPECT_EQ(ids(runQuery({{"from", from}, {"where", eq("v", num(1))}})), std::vector<std::string>{});
    EXPECT_EQ(ids(runQuery({{"from", from}, {"where", eq("v", num(2))}})), std::vector<std::string>{"a"});
}

// For every pair of values the byte order of orderKey must agree in sign with compareValues, so
// sorting by the stored key matches the service's value order across kinds.
TEST(FirestoreValues, OrderKeysSortAsTheServiceOrdersValues) {
    using sandbox::firestore::compareValues;
    using sandbox::firestore::orderKey;
    // Builders for double, integer (given as text) and string values.
    const auto d = [](double x) { return Json{{"doubleValue", x}}; };
    const auto i = [](const char *n) { return Json{{"integerValue", n}}; };
    const auto t = [](const char *x) { return Json{{"stringValue", x}}; };
    // Ascending, equal neighbours included.
    const Json values[] = {
        {{"nullValue", nullptr}}, {{"booleanValue", false}}, {{"booleanValue", true}}, {{"doubleValue", "NaN"}},
        {{"doubleValue", "-Infinity"}}, i("-9007199254740992"), d(-1.5), i("-1"), d(-0.0), i("0"), d(0.0),
        d(1e-300), i("1"), d(1.0), d(1.5), i("2"), i("255"), i("256"), i("9007199254740992"), d(1e300),
        {{"doubleValue", "Infinity"}}, {{"timestampValue", "1969-12-31T23:59:59.999999Z"}},
        {{"timestampValue", "2024-01-01T00:00:00Z"}}, {{"timestampValue", "2024-01-01T00:00:00.000001Z"}}, t(""), t("A"),
        t("Z"), t("a"), t("a b"), t("ab"), t("z"), t("\u00c1lvaro"), t("\u00e9"), {{"bytesValue", ""}},
        {{"bytesValue", "AA=="}}, {{"bytesValue", "/w=="}}};
    // All pairs, each value with itself included, so equal neighbours such as -0.0, 0 and 0.0 must
    // give equal keys.
    for (const Json &a : values)
        for (const Json &b : values) {
            const int want = compareValues(a, b);
            // value() throws for a value without a key, so every listed value must have one.
            const int got = orderKey(a).value().compare(orderKey(b).value());
            EXPECT_EQ(want < 0, got < 0) << a.dump() << " vs " << b.dump();
            EXPECT_EQ(want == 0, got == 0) << a.dump() << " vs " << b.dump();
        }
    // Kinds without a key, and an integer a double does not hold.
    for (const Json &none : {Json{{"mapValue", Json::object()}}, Json{{"arrayValue", Json::object()}},
                             Json{{"referenceValue", "projects/p/databases/(default)/documents/a/b"}},
                             Json{{"geoPointValue", {{"latitude", 1.0}, {"longitude", 2.0}}}}, i("9007199254740993")})
        EXPECT_FALSE(orderKey(none).has_value()) << none.dump();
}

// A limited or offset query ordered by n must give exactly the start of the full order, before and
// after writes.
TEST_F(FirestoreTest, AWindowOrderedByOneFieldIsTheStartOfTheWholeOrder) {
    // Mixed kinds, ties, a document without the field, one with it null.
    const struct {
        const char *id;
        Json n;
    } rows[] = {{"a", num(3)},         {"b", num(10)},  {"c", {{"doubleValue", 7.5}}}, {"d", num(10)},
                {"e", str("texto")},   {"f", Json()},   {"g", {{"nullValue", nullptr}}}, {"h", num(-2)},
                {"i", {{"booleanValue", true}}}, {"j", num(7)}};
    for (const auto &r : rows) {
        // Ids a to e get kind x and f to j kind y, by string comparison with "f".
        Json fields = {{"kind", str(std::string(r.id) < "f" ? "x" : "y")}};
        if (!r.n.is_null()) fields["n"] = r.n;
        ASSERT_EQ(setDoc(QStringLiteral("numeros/") + r.id, fields).status, 200);
    }
    const Json from = Json::array({{{"collectionId", "numeros"}}});
    // An unset limit and a zero offset are left out of the query, but a limit of 0 is sent and
    // expects no documents.
    const auto ordered = [&](const char *direction, std::optional<int> limit, int offset, const Json &where) {
        Json q = {{"from", from}, {"orderBy", Json::array({{{"field", {{"fieldPath", "n"}}}, {"direction", direction}}})}};
        if (limit) q["limit"] = *limit;
        if (offset) q["offset"] = offset;
        if (!where.is_null()) q["where"] = where;
        return ids(runQuery(q));
    };
    const Json onlyX = {{"fieldFilter", {{"field", {{"fieldPath", "kind"}}}, {"op", "EQUAL"}, {"value", str("x")}}}};
    const auto check = [&](const char *when) {
        for (const char *direction : {"ASCENDING", "DESCENDING"})
            for (const Json &where : {Json(), onlyX})
                for (const int offset : {0, 2}) {
                    // The full order with the offset dropped, then cut to each limit, is what each
                    // windowed query must return.
                    std::vector<std::string> whole = ordered(direction, std::nullopt, 0, where);
                    whole.erase(whole.begin(), whole.begin() + std::min<size_t>(offset, whole.size()));
                    for (const int limit : {0, 1, 3, 20}) {
                        const std::vector<std::string> want(whole.begin(), whole.begin() + std::min<size_t>(limit, whole.size()));
                        EXPECT_EQ(ordered(direction, limit, offset, where), want)
                            << when << " " << direction << " limit " << limit << " offset " << offset << " " << where.dump();
                    }
                }
    };
    // Descending, the text "texto" sorts above every number, the tie at 10 breaks by name
    // descending (d before b), then 7.5 follows; f has no n and is not returned.
    EXPECT_EQ(ordered("DESCENDING", 4, 0, Json()), (std::vector<std::string>{"e", "d", "b", "c"}));
    check("as written");
    // Changed and deleted documents move or leave the order at once.
    ASSERT_EQ(setDoc("numeros/a", {{"n", num(100)}, {"kind", str("x")}}).status, 200);
    ASSERT_EQ(del(documentsUrl("numeros/e"), auth()).status, 200);
    ASSERT_EQ(setDoc("numeros/b", {{"kind", str("x")}}).status, 200);
    // a now leads at 100, e is gone, and b without n drops out, leaving d at 10 second.
    EXPECT_EQ(ordered("DESCENDING", 2, 0, Json()), (std::vector<std::string>{"a", "d"}));
    check("after changes");
    // A value without an order key (a map) is still ordered, by the whole collection.
    ASSERT_EQ(setDoc("numeros/m", {{"n", {{"mapValue", {{"fields", {{"x", num(1)}}}}}}}, {"kind", str("y")}}).status, 200);
    // A map sorts above texts and numbers, so m leads even though a map has no order key.
    EXPECT_EQ(ordered("DESCENDING", 2, 0, Json()), (std::vector<std::string>{"m", "a"}));
    check("with a map");
}

// A data folder written before the order keys were kept is ordered right
// once opened again.
TEST_F(FirestoreTest, AnOlderFolderGetsItsOrderKeysWhenOpened) {
    // Writes three numbered documents, then erases the kept order keys and field texts and resets
    // their meta markers to "0", so the restarted sandbox must rebuild them.
    for (const int n : {3, 12, 7}) ASSERT_EQ(setDoc(QStringLiteral("cte/n%1").arg(n), {{"nCT", num(n)}}).status, 200);
    sandbox::Database &db = sandbox().services().db();
    db.run("DELETE FROM order_keys");
    db.setMeta(QStringLiteral("order_keys"), QStringLiteral("0"));
    db.run("DROP TABLE field_texts");
    db.setMeta(QStringLiteral("field_texts"), QStringLiteral("0"));
    restartSandbox();
    // After the restart the test signs up a fresh account and uses its token.
    token = createAccount(QStringLiteral("de-novo@example.com")).idToken;
    const Json largest = {{"from", Json::array({{{"collectionId", "cte"}}})},
                          {"orderBy", Json::array({{{"field", {{"fieldPath", "nCT"}}}, {"direction", "DESCENDING"}}})},
                          {"limit", 1}};
    // Descending by nCT finds n12, a numeric order: by the ids' text, n7 would come first.
    EXPECT_EQ(ids(runQuery(largest)), std::vector<std::string>{"n12"});
    const Json numbers = runQuery({{"from", Json::array({{{"collectionId", "cte"}}})},
                                   {"select", {{"fields", Json::array({{{"fieldPath", "nCT"}}})}}}});
    ASSERT_EQ(ids(numbers), (std::vector<std::string>{"n12", "n3", "n7"}));
    EXPECT_EQ(numbers[1]["document"]["fields"], (Json{{"nCT", num(3)}}));
}

// With parent chats/c1 only that chat's messages are found; allDescendants at the root finds every
// mensagens collection.
TEST_F(FirestoreTest, RunQueryUnderAParentAndAcrossDescendants) {
    ASSERT_EQ(setDoc("chats/c1/mensagens/m1", {{"t", num(1)}}).status, 200);
    ASSERT_EQ(setDoc("chats/c1/mensagens/m2", {{"t", num(2)}}).status, 200);
    ASSERT_EQ(setDoc("chats/c2/mensagens/m3", {{"t", num(3)}}).status, 200);
    EXPECT_EQ(ids(runQuery({{"from", Json::array({{{"collectionId", "mensagens"}}})}}, "chats/c1")),
              (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(ids(runQuery({{"from", Json::array({{{"collectionId", "mensagens"}, {"allDescendants", true}}})}})),
              (std::vector<std::string>{"m1", "m2", "m3"}));
}

TEST_F(FirestoreTest, BatchGetReportsFoundAndMissing) {
    ASSERT_EQ(setDoc("b/1", {{"a", num(1)}}).status, 200);
    // The reply keeps the order of the requested names: found first, missing second.
    const auto r = post(documentsUrl({}, ":batchGet"), {{"documents", Json::array({name("b/1").toStdString(), name("b/2").toStdString()})}}, auth());
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const Json j = r.json();
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["found"]["fields"]["a"], num(1));
    EXPECT_EQ(j[1]["missing"], name("b/2").toStdString());
}

// One commit creates k/2, gives k/1 a masked extra field under an exists precondition, and deletes
// the absent k/3; there is one write result per write.
TEST_F(FirestoreTest, CommitAppliesAllWritesOrNone) {
    ASSERT_EQ(setDoc("k/1", {{"n", num(1)}}).status, 200);
    const auto ok = commit({{"writes", Json::array({
        {{"update", {{"name", name("k/2").toStdString()}, {"fields", {{"n", num(2)}}}}}},
        {{"update", {{"name", name("k/1").toStdString()}, {"fields", {{"extra", num(5)}}}}}, {"updateMask", {{"fieldPaths", {"extra"}}}},
         {"currentDocument", {{"exists", true}}}},
        {{"delete", name("k/3").toStdString()}}})}});
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    EXPECT_EQ(ok.json()["writeResults"].size(), 3u);
    // The mask left k/1's n as it was.
    EXPECT_EQ(getDoc("k/1").json()["fields"]["n"], num(1));
    EXPECT_EQ(getDoc("k/1").json()["fields"]["extra"], num(5));

    // The second write's precondition fails: the first is not applied either.
    const auto failed = commit({{"writes", Json::array({
        {{"update", {{"name", name("k/4").toStdString()}, {"fields", Json::object()}}}},
        {{"update", {{"name", name("k/missing").toStdString()}, {"fields", Json::object()}}}, {"currentDocument", {{"exists", true}}}}})}});
    // The failing precondition answers 404 for the whole commit.
    EXPECT_EQ(failed.status, 404);
    EXPECT_EQ(getDoc("k/4").status, 404);
}

// Eight clients write at once; each answer must come only after its write is visible to a second
// connection, and the totals must count each write once.
TEST_F(FirestoreTest, WritesFromManyClientsAtOnceAreEachStoredOnceAndBeforeTheirAnswer) {
    // Another connection to the folder, as another process would read it:
    // it sees only what is committed.
    sandbox::Database reader;
    // A second connection to the same SQLite file, reading the documents table directly.
    reader.open(sandbox().services().db().file());
    const auto stored = [&](const QString &path) -> std::optional<Json> {
        sandbox::Statement q = reader.prepare("SELECT fields FROM documents WHERE path = ?");
        q.bind(1, path);
        if (!q.next()) return std::nullopt;
        return Json::parse(q.text(0).toStdString());
    };
    ASSERT_EQ(setDoc("c/count", {{"n", num(0)}}).status, 200);
    // Cleared so the request count below covers only the traffic sent after this point.
    sandbox().clearRecordedRequests();

    // Each client in turn: a commit of its own document and one increment of
    // a shared one, a create, and a create-only write that must be refused.
    constexpr int kClients = 8;
    constexpr int kEach = 24;
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    std::map<int, int> statuses;
    int answered = 0;
    // A std::function so the reply handler can call send again; each client has one request in
    // flight and sends the next from the previous one's finished handler, while the eight clients
    // overlap.
    std::function<void(int, int)> send = [&](int client, int i) {
        const QString own = QStringLiteral("c/w%1").arg(client);
        const QString created = QStringLiteral("k%1-%2").arg(client).arg(i);
        QNetworkReply *reply = nullptr;
        const auto request = [&](const QUrl &url) {
            QNetworkRequest r(url);
            r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
            r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            return r;
        };
        // i % 3 picks the kind: 0 commits the client's own document with the increment, 1 creates
        // a new document, 2 create-only patches the own document, which i = 0 already made, so it
        // must answer 409.
        if (i % 3 == 0) {
            const Json body = {{"writes", Json::array({
                {{"update", {{"name", name(own).toStdString()}, {"fields", {{"i", num(i)}}}}}},
                {{"transform", {{"document", name("c/count").toStdString()},
                                {"fieldTransforms", Json::array({{{"fieldPath", "n"}, {"increment", num(1)}}})}}}}})}};
            reply = clients[size_t(client)]->post(request(documentsUrl({}, ":commit")), QByteArray::fromStdString(body.dump()));
        } else if (i % 3 == 1) {
            QUrl url = documentsUrl("c");
            url.setQuery(QStringLiteral("documentId=") + created);
            reply = clients[size_t(client)]->post(request(url), QByteArrayLiteral(R"({"fields":{}})"));
        } else {
            QUrl url = documentsUrl(own);
            url.setQuery(QStringLiteral("currentDocument.exists=false"));
            reply = clients[size_t(client)]->sendCustomRequest(request(url), "PATCH", QByteArrayLiteral(R"({"fields":{"i":{"integerValue":"-1"}}})"));
        }
        // The handler copies reply, client, i, own and created, since send's locals are gone when
        // it runs; deleteLater frees the reply after the handler returns.
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, client, i, own, created] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            ++statuses[status];
            ++answered;
            // Answered, so committed: visible to the other connection now.
            if (i % 3 == 0 && status == 200) {
                const auto doc = stored(own);
                EXPECT_TRUE(doc && (*doc)["i"] == num(i)) << "client " << client << " write " << i << " answered before stored";
            } else if (i % 3 == 1 && status == 200) {
                EXPECT_TRUE(stored(QStringLiteral("c/") + created)) << created.toStdString() << " answered before stored";
            }
            if (i + 1 < kEach) send(client, i + 1);
        });
    };
    for (int c = 0; c < kClients; ++c) clients.push_back(std::make_unique<QNetworkAccessManager>());
    for (int c = 0; c < kClients; ++c) send(c, 0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return answered == kClients * kEach; }, std::chrono::seconds(60)));
    // The sandbox records each request exactly once.
    EXPECT_EQ(int(sandbox().recordedRequests().size()), kClients * kEach);

    EXPECT_EQ(statuses[200], kClients * kEach * 2 / 3);
    EXPECT_EQ(statuses[409], kClients * kEach / 3);
    // Every increment counted once, every create stored once, nothing refused written.
    EXPECT_EQ(getDoc("c/count").json()["fields"]["n"], num(kClients * kEach / 3));
    // The last commit of each client is i = 21, kEach - 3, so its own document ends holding 21.
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(getDoc(QStringLiteral("c/w%1").arg(c)).json()["fields"]["i"], num(kEach - 3)) << c;
    // Counts the created documents straight from the table: top level (empty parent), collection
    // c, ids starting with k, 64 of them.
    sandbox::Statement created = reader.prepare("SELECT count(*) FROM documents WHERE parent = '' AND collection_id = 'c' AND doc_id LIKE 'k%'");
    ASSERT_TRUE(created.next());
    EXPECT_EQ(created.integer(0), kClients * kEach / 3);
}

// The fiscal record under fretes/f1 belongs to the company whose CNPJ is the freight's id_empresa;
// an account's company is the cnpj_empresa on its usuarios document, and the other account's
// differs.
TEST_F(FirestoreTest, AFreightsFiscalRecordIsReadAndWrittenOnlyByItsCompany) {
    const SandboxAccount other = createAccount(QStringLiteral("outra@example.com"));
    ASSERT_EQ(setDoc("usuarios/" + account.localId, {{"cnpj_empresa", str("11222333000181")}}).status, 200);
    ASSERT_EQ(setDoc("usuarios/" + other.localId, {{"cnpj_empresa", str("99888777000100")}}).status, 200);
    ASSERT_EQ(setDoc("fretes/f1", {{"id_empresa", str("11222333000181")}}).status, 200);
    const QString record = QStringLiteral("fretes/f1/documentos_fiscais/cte");
    ASSERT_EQ(setDoc(record, {{"emitido", str("chave")}}).status, 200);

    const Json write = {{"writes", Json::array({{{"update", {{"name", name(record).toStdString()},
                                                             {"fields", {{"emitido", str("plantada")}}}}}}})}};
    const Json batch = {{"documents", Json::array({name(record).toStdString()})}};
    const Json underFreight = {{"structuredQuery", {{"from", Json::array({{{"collectionId", "documentos_fiscais"}}})}}}};
    const Json group = {{"structuredQuery", {{"from", Json::array({{{"collectionId", "documentos_fiscais"}, {"allDescendants", true}}})}}}};
    // forOwner is the status the owner gets; the group query from the root spans every freight's
    // records, so even the owner is refused it.
    const struct {
        const char *what;
        std::function<platform::HttpResponse(const platform::HttpHeaders &)> call;
        int forOwner;
    } calls[] = {
        {"get", [&](const auto &h) { return get(documentsUrl(record), h); }, 200},
        {"list", [&](const auto &h) { return get(documentsUrl("fretes/f1/documentos_fiscais"), h); }, 200},
        {"batchGet", [&](const auto &h) { return post(documentsUrl({}, ":batchGet"), batch, h); }, 200},
        {"runQuery", [&](const auto &h) { return post(documentsUrl("fretes/f1", ":runQuery"), underFreight, h); }, 200},
        {"group query", [&](const auto &h) { return post(documentsUrl({}, ":runQuery"), group, h); }, 403},
        {"commit", [&](const auto &h) { return post(documentsUrl({}, ":commit"), write, h); }, 200},
        {"patch", [&](const auto &h) { return patch(documentsUrl(record), {{"fields", {{"n", num(1)}}}}, h); }, 200},
        {"create", [&](const auto &h) { return post(documentsUrl("fretes/f1/documentos_fiscais"), {{"fields", Json::object()}}, h); }, 200},
        {"delete", [&](const auto &h) { return del(documentsUrl(record), h); }, 200},
    };
    for (const auto &c : calls) {
        // The other company is refused before anything is read or written.
        const auto refused = c.call(bearer(other.idToken));
        EXPECT_EQ(refused.status, 403) << c.what;
        EXPECT_EQ(errorStatus(refused), "PERMISSION_DENIED") << c.what;
        // The owner's calls run after the other's, in table order, so delete comes last and every
        // earlier call still finds the record.
        EXPECT_EQ(c.call(auth()).status, c.forOwner) << c.what;
    }
    // A group query below the company's own freight is its own.
    EXPECT_EQ(post(documentsUrl("fretes/f1", ":runQuery"), group, auth()).status, 200);
    // A freight that is gone, or a user of no company, leaves the record to nobody.
    ASSERT_EQ(del(documentsUrl("fretes/f1"), auth()).status, 200);
    // Once the freight is gone no company owns the record, not even the one that wrote it.
    EXPECT_EQ(getDoc(record).status, 403);
    // Other paths stay open to every signed-in account.
    EXPECT_EQ(get(documentsUrl("fretes/f2/outros/x"), bearer(other.idToken)).status, 404);
}

// Numbering documents under cte and mdfe and the numeracao markers may hold only their numbers and
// fixed placeholder texts; fields that could carry a freight, an emitter or an access key are
// refused.
TEST_F(FirestoreTest, SharedNumberDocumentsHoldNumbersOnly) {
    const Json key = str("41240511222333000181570010000000421000000421");
    // Every write is create-only, so a refused one cannot land on an existing document.
    const auto created = [&](const QString &path, const Json &fields) { return setDoc(path, fields, "currentDocument.exists=false").status; };
    const struct {
        const char *what;
        const char *path;
        Json fields;
        int status;
    } writes[] = {
        {"a CT-e number", "cte/a", {{"nCT", num(5)}, {"chave CTE", str("Chave CTE")}}, 200},
        {"an MDF-e number", "mdfe/a", {{"nMDFe", num(2)}, {"cMDFe", num(12345678)}, {"chave MDFe", str("Chave MDFe")}}, 200},
        {"the first MDF-e, without its placeholder", "mdfe/b", {{"nMDFe", num(1)}, {"cMDFe", num(7)}}, 200},
        {"markers", "numeracao_cte/5", {{"numero", num(5)}}, 200},
        {"", "numeracao_mdfe/2", {{"numero", num(2)}, {"codigo", num(12345678)}}, 200},
        {"a freight id", "cte/b", {{"nCT", num(6)}, {"id_frete", str("f1")}}, 403},
        {"an emitter", "mdfe/c", {{"nMDFe", num(3)}, {"cMDFe", num(7)}, {"cnpj_emitente", str("11222333000181")}}, 403},
        {"a key in the placeholder", "cte/c", {{"nCT", num(7)}, {"chave CTE", key}}, 403},
        {"a key in a field of its own", "cte/d", {{"nCT", num(7)}, {"chave_acesso", key}}, 403},
        {"a number as text", "cte/e", {{"nCT", str("8")}}, 403},
        {"a number past nine digits", "cte/f", {{"nCT", {{"integerValue", "1000000000"}}}}, 403},
        {"no number", "mdfe/d", {{"cMDFe", num(7)}}, 403},
        {"a marker of another number", "numeracao_cte/9", {{"numero", num(8)}}, 403},
        {"a marker with a freight", "numeracao_mdfe/4", {{"numero", num(4)}, {"codigo", num(1)}, {"id_frete", str("f1")}}, 403},
    };
    // A refused write must leave the path absent, with nothing partly written.
    for (const auto &w : writes) {
        const int status = created(QString::fromLatin1(w.path), w.fields);
        EXPECT_EQ(status, w.status) << w.what << " " << w.path;
        if (w.status == 403) {
            EXPECT_EQ(getDoc(QString::fromLatin1(w.path)).status, 404) << w.path;
        }
    }
    // The other ways in: creating by POST, patching a number held, a transform, a commit of several writes.
    QUrl createUrl = documentsUrl("cte");
    createUrl.setQuery("documentId=g");
    // Creating by POST is held to the same rule.
    EXPECT_EQ(post(createUrl, {{"fields", {{"nCT", num(9)}, {"id_frete", str("f1")}}}}, auth()).status, 403);
    // Adding an emitter to a held number through a mask is refused, as is changing the number
    // itself.
    EXPECT_EQ(setDoc("cte/a", {{"cnpj_emitente", str("11222333000181")}}, "updateMask.fieldPaths=cnpj_emitente").status, 403);
    EXPECT_EQ(setDoc("cte/a", {{"nCT", num(900)}}, "updateMask.fieldPaths=nCT").status, 403);
    const auto transformed = commit({{"writes", Json::array({{{"transform", {{"document", name("cte/a").toStdString()},
        {"fieldTransforms", Json::array({{{"fieldPath", "nCT"}, {"increment", num(1)}}})}}}}})}});
    // An increment of the number is refused too.
    EXPECT_EQ(transformed.status, 403);
    const Json marker = {{"update", {{"name", name("numeracao_cte/6").toStdString()}, {"fields", {{"numero", num(6)}}}}},
                         {"currentDocument", {{"exists", false}}}};
    const Json keyed = {{"update", {{"name", name("cte/h").toStdString()}, {"fields", {{"nCT", num(6)}, {"chave_acesso", key}}}}}};
    // The marker alone is allowed, but the keyed write beside it refuses the whole commit.
    const auto mixed = commit({{"writes", Json::array({marker, keyed})}});
    EXPECT_EQ(mixed.status, 403);
    EXPECT_EQ(getDoc("numeracao_cte/6").status, 404); // nothing of the commit written
    // cte/a keeps exactly its first two fields after every refused attempt.
    EXPECT_EQ(getDoc("cte/a").json()["fields"], (Json{{"nCT", num(5)}, {"chave CTE", str("Chave CTE")}}));
    // Removing a number is no way to plant or read a key.
    EXPECT_EQ(del(documentsUrl("cte/a"), auth()).status, 200);
}

// A number document that still holds a freight id, an emitter and an access key: only the owning
// company may read those, while another company may still see the number.
TEST_F(FirestoreTest, AKeyAnEarlierVersionLeftOnANumberIsReadOnlyByItsCompany) {
    const SandboxAccount other = createAccount(QStringLiteral("outra@example.com"));
    ASSERT_EQ(setDoc("usuarios/" + account.localId, {{"cnpj_empresa", str("11222333000181")}}).status, 200);
    ASSERT_EQ(setDoc("usuarios/" + other.localId, {{"cnpj_empresa", str("99888777000100")}}).status, 200);
    ASSERT_EQ(setDoc("fretes/f1", {{"id_empresa", str("11222333000181")}}).status, 200);
    const QString earlier = QStringLiteral("cte/earlier");
    Json earlierFields = {{"nCT", num(42)}, {"chave CTE", str("Chave CTE")}, {"id_frete", str("f1")}};
    earlierFields["cnpj_emitente"] = str("11222333000181");
    earlierFields["chave_acesso"] = str("4124051122233300018157001000000042");
    Json seeded = Json::object();
    seeded["path"] = earlier.toStdString();
    seeded["fields"] = earlierFields;
    // Seeded through the sandbox rather than over HTTP, where the previous test shows such fields
    // are refused.
    sandbox().seed(Json{{"documents", Json::array({seeded})}});
    ASSERT_EQ(setDoc("cte/plain", {{"nCT", num(7)}}).status, 200);

    QUrl masked = documentsUrl(earlier);
    masked.setQuery("mask.fieldPaths=nCT");
    // Wraps the extra parts in a structuredQuery over cte.
    const auto query = [](const Json &extra) {
        Json q = Json::object();
        q["from"] = Json::array({Json{{"collectionId", "cte"}}});
        q.update(extra);
        return Json{{"structuredQuery", q}};
    };
    Json top = Json::object();
    top["orderBy"] = Json::array({Json{{"field", {{"fieldPath", "nCT"}}}, {"direction", "DESCENDING"}}});
    top["limit"] = 1;
    // The largest number, whole and projected to nCT alone.
    Json topNumberOnly = top;
    topNumberOnly["select"] = Json{{"fields", Json::array({Json{{"fieldPath", "nCT"}}})}};
    // Not a window: served from the fields' kept texts, which hold no freight id.
    Json keyOnly = Json::object();
    keyOnly["select"] = Json{{"fields", Json::array({Json{{"fieldPath", "chave_acesso"}}})}};
    Json ofFreight = Json::object();
    // A filter on id_frete would reveal the key's freight even without returning the field.
    ofFreight["where"]["fieldFilter"] = Json{{"field", {{"fieldPath", "id_frete"}}}, {"op", "EQUAL"}, {"value", str("f1")}};
    Json group = Json::object();
    group["from"] = Json::array({Json{{"collectionId", "cte"}, {"allDescendants", true}}});
    const Json batch = {{"documents", Json::array({name(earlier).toStdString()})}};
    const struct {
        const char *what;
        std::function<platform::HttpResponse(const platform::HttpHeaders &)> call;
        int forOther;
    } calls[] = {
        {"get", [&](const auto &h) { return get(documentsUrl(earlier), h); }, 403},
        {"get of the number only", [&](const auto &h) { return get(masked, h); }, 200},
        {"list", [&](const auto &h) { return get(documentsUrl("cte"), h); }, 403},
        {"batchGet", [&](const auto &h) { return post(documentsUrl({}, ":batchGet"), batch, h); }, 403},
        {"largest number", [&](const auto &h) { return post(documentsUrl({}, ":runQuery"), query(top), h); }, 403},
        {"largest number, projected", [&](const auto &h) { return post(documentsUrl({}, ":runQuery"), query(topNumberOnly), h); }, 200},
        {"the key alone, projected", [&](const auto &h) { return post(documentsUrl({}, ":runQuery"), query(keyOnly), h); }, 403},
        {"by freight", [&](const auto &h) { return post(documentsUrl({}, ":runQuery"), query(ofFreight), h); }, 403},
        {"group query", [&](const auto &h) { return post(documentsUrl({}, ":runQuery"), Json{{"structuredQuery", group}}, h); }, 403},
        {"a patch that changes nothing",
         [&](const auto &h) { return patch(QUrl(documentsUrl(earlier).toString() + "?updateMask.fieldPaths=nCT"), {{"fields", {{"nCT", num(42)}}}}, h); },
         403},
    };
    // The other company's answer must never contain a stretch of the stored key, whether it
    // succeeds or not; the owner gets 200 on every call.
    for (const auto &c : calls) {
        const auto answer = c.call(bearer(other.idToken));
        EXPECT_EQ(answer.status, c.forOther) << c.what;
        EXPECT_FALSE(answer.body.contains("0000000042")) << c.what;
        EXPECT_EQ(c.call(auth()).status, 200) << c.what;
    }
    // The owner moves the key to its freight and wipes it here: then it is a number like any other.
    const QUrl wipe(documentsUrl(earlier).toString() +
                    "?updateMask.fieldPaths=id_frete&updateMask.fieldPaths=cnpj_emitente&updateMask.fieldPaths=chave_acesso");
    // Only the owner may wipe or delete.
    EXPECT_EQ(patch(wipe, {{"fields", Json::object()}}, bearer(other.idToken)).status, 403);
    EXPECT_EQ(del(documentsUrl(earlier), bearer(other.idToken)).status, 403);
    EXPECT_EQ(patch(wipe, {{"fields", Json::object()}}, auth()).status, 200);
    // After the wipe the other company reads it whole: the number and the placeholder only.
    EXPECT_EQ(get(documentsUrl(earlier), bearer(other.idToken)).json()["fields"],
              (Json{{"nCT", num(42)}, {"chave CTE", str("Chave CTE")}}));
}

// increment adds 2 to 1; appendMissingElements adds only b, since a is already there; REQUEST_TIME
// stores the commit's own time.
TEST_F(FirestoreTest, TransformsAreAppliedAndAnUnknownOneIsRefused) {
    ASSERT_EQ(setDoc("t/1", {{"views", num(1)}, {"tags", {{"arrayValue", {{"values", Json::array({str("a")})}}}}}}).status, 200);
    const auto r = commit({{"writes", Json::array({{{"transform", {{"document", name("t/1").toStdString()},
        {"fieldTransforms", Json::array({{{"fieldPath", "views"}, {"increment", num(2)}},
                                         {{"fieldPath", "tags"}, {"appendMissingElements", {{"values", Json::array({str("a"), str("b")})}}}},
                                         {{"fieldPath", "at"}, {"setToServerValue", "REQUEST_TIME"}}})}}}}})}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const Json f = getDoc("t/1").json()["fields"];
    EXPECT_EQ(f["views"], num(3));
    EXPECT_EQ(f["tags"]["arrayValue"]["values"].size(), 2u);
    EXPECT_EQ(f["at"]["timestampValue"], r.json()["commitTime"]);

    // An update with empty fields and no mask would replace the document, so views still at 3
    // shows that nothing of the refused write landed.
    const auto unknown = commit({{"writes", Json::array({{{"update", {{"name", name("t/1").toStdString()}, {"fields", Json::object()}}},
        {"updateTransforms", Json::array({{{"fieldPath", "views"}, {"multiply", num(2)}}})}}})}});
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(errorStatus(unknown), "INVALID_ARGUMENT");
    EXPECT_EQ(getDoc("t/1").json()["fields"]["views"], num(3)); // nothing written
}

// Two transactions read next = 1; after a commits 2, b's commit rests on a stale read and must
// abort.
TEST_F(FirestoreTest, ATransactionWhoseReadChangedIsAborted) {
    ASSERT_EQ(setDoc("counters/cte", {{"next", num(1)}}).status, 200);
    const auto begin = [&] {
        const auto r = post(documentsUrl({}, ":beginTransaction"), {{"options", {{"readWrite", Json::object()}}}}, auth());
        EXPECT_EQ(r.status, 200);
        return QString::fromStdString(r.json()["transaction"].get<std::string>());
    };
    const auto readIn = [&](const QString &tx) {
        QUrl url = documentsUrl("counters/cte");
        QUrlQuery q;
        q.addQueryItem("transaction", QString::fromLatin1(QUrl::toPercentEncoding(tx)));
        url.setQuery(q);
        return get(url, auth()).json()["fields"]["next"]["integerValue"].get<std::string>();
    };
    // A commit under the transaction, replacing the counter.
    const auto write = [&](const QString &tx, int next) {
        return commit({{"transaction", tx.toStdString()},
                       {"writes", Json::array({{{"update", {{"name", name("counters/cte").toStdString()}, {"fields", {{"next", num(next)}}}}}}})}});
    };
    const QString a = begin(), b = begin();
    EXPECT_EQ(readIn(a), "1");
    EXPECT_EQ(readIn(b), "1");
    EXPECT_EQ(write(a, 2).status, 200);
    const auto aborted = write(b, 2);
    EXPECT_EQ(aborted.status, 409);
    EXPECT_EQ(errorStatus(aborted), "ABORTED");
    // The retry reads the new value and commits.
    const QString retry = begin();
    EXPECT_EQ(readIn(retry), "2");
    EXPECT_EQ(write(retry, 3).status, 200);
    EXPECT_EQ(getDoc("counters/cte").json()["fields"]["next"], num(3));

    // A finished transaction cannot be used again; a rolled-back one neither.
    EXPECT_EQ(write(a, 9).status, 400);
    const QString rolled = begin();
    EXPECT_EQ(post(documentsUrl({}, ":rollback"), {{"transaction", rolled.toStdString()}}, auth()).status, 200);
    EXPECT_EQ(write(rolled, 9).status, 400);
}

// Truncated JSON, an array, fields that are not an object, a bare number instead of a typed value,
// bytes that are not UTF-8, and an empty value object inside a map; each must answer 400
// INVALID_ARGUMENT.
TEST_F(FirestoreTest, MalformedInputGetsTheEnvelopeNotACrash) {
    const QByteArray bodies[] = {"{", "[1,2]", "{\"fields\": 5}", "{\"fields\": {\"a\": 1}}", "\xff\xfe", "{\"fields\":{\"a\":{\"mapValue\":{\"fields\":{\"b\":{}}}}}}"};
    for (const QByteArray &b : bodies) {
        SCOPED_TRACE(b.toStdString());
        const auto r = raw("PATCH", documentsUrl("m/1"), b, "text/plain", auth());
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(errorStatus(r), "INVALID_ARGUMENT");
    }
    // from given as a string instead of an array.
    const auto q = raw("POST", documentsUrl({}, ":runQuery"), "{\"structuredQuery\":{\"from\":\"x\"}}", "application/json", auth());
    EXPECT_EQ(q.status, 400);
    // A document name that is a number.
    const auto c = raw("POST", documentsUrl({}, ":commit"), "{\"writes\":[{\"update\":{\"name\":5}}]}", "application/json", auth());
    EXPECT_EQ(c.status, 400);
    // A JSON body sent as text/plain is read all the same.
    EXPECT_EQ(raw("PATCH", documentsUrl("m/1"), "{\"fields\":{\"a\":{\"integerValue\":\"1\"}}}", "text/plain", auth()).status, 200);
}

TEST_F(FirestoreTest, RepliesAsThePlatformGivesThem) {
    // The last element of a query's stream says it is done.
    ASSERT_EQ(setDoc("p/b", {{"n", num(2)}}).status, 200);
    ASSERT_EQ(setDoc("p/a", {{"n", num(3)}}).status, 200);
    ASSERT_EQ(setDoc("p/c", {{"n", num(1)}}).status, 200);
    // Three documents and no other elements: done rides on the last document's element, not on a
    // separate one.
    const Json stream = runQuery({{"from", Json::array({{{"collectionId", "p"}}})}});
    ASSERT_EQ(stream.size(), 3u);
    EXPECT_FALSE(stream[0].contains("done"));
    EXPECT_EQ(stream[2]["done"], true);

    // An empty commit tells nothing.
    const auto empty = commit({{"writes", Json::array()}});
    ASSERT_EQ(empty.status, 200);
    // No writeResults and no commitTime.
    EXPECT_EQ(empty.json(), Json::object());

    // A rewrite that changes nothing keeps the update time, even with the keys in another order.
    ASSERT_EQ(setDoc("u/x", {{"a", num(1)}, {"b", str("t")}}).status, 200);
    const std::string before = getDoc("u/x").json()["updateTime"];
    // The same fields in another key order count as unchanged; a changed value gives a new time.
    const auto same = setDoc("u/x", {{"b", str("t")}, {"a", num(1)}});
    ASSERT_EQ(same.status, 200);
    EXPECT_EQ(same.json()["updateTime"], before);
    EXPECT_NE(setDoc("u/x", {{"a", num(2)}}).json()["updateTime"], before);

    // ListDocuments in a field's order, paged, and with the documents that only have children.
    const auto list = [&](const QString &query) {
        QUrl url = documentsUrl("p");
        url.setQuery(query);
        const auto r = get(url, auth());
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        std::vector<std::string> out;
        for (const Json &d : r.json().value("documents", Json::array())) {
            const std::string n = d["name"];
            out.push_back(n.substr(n.rfind('/') + 1) + (d.contains("updateTime") ? "" : "?"));
        }
        return std::make_pair(out, r.json().value("nextPageToken", std::string()));
    };
    // n descending: a (3), b (2), c (1).
    EXPECT_EQ(list("orderBy=n%20desc").first, (std::vector<std::string>{"a", "b", "c"}));
    // Ascending by n, two per page: c and b, then a on the next page.
    const auto firstPage = list("orderBy=n&pageSize=2");
    EXPECT_EQ(firstPage.first, (std::vector<std::string>{"c", "b"}));
    ASSERT_FALSE(firstPage.second.empty());
    EXPECT_EQ(list("orderBy=n&pageSize=2&pageToken=" + QString::fromStdString(firstPage.second)).first,
              (std::vector<std::string>{"a"}));
    // p/ghost gets a subcollection but no document of its own, so a plain list leaves it out while
    // showMissing lists it last, without an update time.
    ASSERT_EQ(setDoc("p/ghost/sub/s1", {{"n", num(9)}}).status, 200);
    EXPECT_EQ(list("").first, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list("showMissing=true").first, (std::vector<std::string>{"a", "b", "c", "ghost?"}));
}

} // namespace
