/*
 * Implements the client's entry points: the program-wide client in g_instance, token sources,
 * paths turned into collection and document references, atomic commits and read-write
 * transactions. Requests go through detail::call on the shared Connection. A transaction runs in
 * three steps: beginTransaction, then the caller's body, then one commit of the writes the body
 * queued under the same id. The body's reads go through :batchGet with the transaction id, and its
 * writes only pile up in the Transaction. When an attempt is aborted, the next attempt passes the
 * old id as retryTransaction and waits a random pause first.
 */
#include "platform/firestore/firestore.h"

#include "platform/auth/firebase_auth.h"
#include "platform/errors.h"
#include "platform/firestore/field_path.h"
#include "platform/firestore/rest_error.h"
#include "platform/firestore/watch.h"

#include <QCoroTimer>
#include <QDebug>
#include <QRandomGenerator>

namespace platform::firestore {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Set only by initialize() and cleared only by resetInstanceForTesting(). Until then, the
// reference that instance() returns stays valid.
static Firestore *g_instance = nullptr;

QCoro::Task<QList<WriteResult>> Firestore::commit(QList<Write> writes) const {
    return detail::commit(m_connection, std::move(writes), {});
}

// ---- Transaction

// Reads inside a transaction go through :batchGet, which every server takes
// (a GET with ?transaction= stalls on the emulator).
static QCoro::Task<std::optional<Document>> transactionFind(detail::ConnectionPtr conn, QByteArray id, DocumentReference ref) {
    ref.checkUsable(false);
    // An empty id gives nullopt without any request; transactionGet then turns that into a
    // NotFoundError.
    if (ref.id().isEmpty()) co_return std::nullopt;
    const ojson body{{"documents", ojson::array({ref.fullName().toStdString()})}, {"transaction", id.toStdString()}};
    const json reply = co_await detail::call(conn, "POST", conn->url({}, QStringLiteral(":batchGet")), body);
    std::optional<Document> found;
    bool answered = false;
    // Each reply element answers in one of three ways. An element with "error" becomes a service
    // error as if from an HTTP 200. One with "found" decodes the document. One with "missing"
    // counts as an answer with no document. Elements with none of these keys are ignored.
    auto take = [&](const json &element) {
        if (!element.is_object()) throw DecodeError(QStringLiteral("resposta de leitura inválida"));
        if (element.contains("error")) throwServiceError(200, element.at("error"));
        if (element.contains("found")) {
            found = conn->decodeDocument(element.at("found"));
            answered = true;
        } else if (element.contains("missing")) {
            answered = true;
        }
    };
    // The reply may be a JSON array of elements or a single object; both go through take.
    if (reply.is_array()) {
        for (const json &element : reply) take(element);
    } else {
        take(reply);
    }
    // If no element said "found" or "missing", the reply is treated as malformed, not as a missing
    // document.
    if (!answered) throw DecodeError(QStringLiteral("resposta de leitura sem o documento"));
    co_return found;
}

static QCoro::Task<Document> transactionGet(detail::ConnectionPtr conn, QByteArray id, DocumentReference ref) {
    std::optional<Document> found = co_await transactionFind(conn, id, ref);
    // Here a missing document is an error that names its full path; find() returns nullopt
    // instead.
    if (!found) throw NotFoundError(QStringLiteral("Document \"%1\" not found.").arg(ref.fullName()));
    co_return std::move(*found);
}

QCoro::Task<Document> Transaction::get(const DocumentReference &ref) const { return transactionGet(m_connection, m_id, ref); }

QCoro::Task<std::optional<Document>> Transaction::find(const DocumentReference &ref) const {
    return transactionFind(m_connection, m_id, ref);
}

// The writes below only queue on the Transaction. Nothing is sent until runInTransaction commits
// tx.writes().
Transaction &Transaction::set(const DocumentReference &ref, ValueMap fields) {
    m_writes.append(Write::set(ref, std::move(fields)));
    return *this;
}

Transaction &Transaction::create(const DocumentReference &ref, ValueMap fields) {
    m_writes.append(Write::create(ref, std::move(fields)));
    return *this;
}

Transaction &Transaction::update(const DocumentReference &ref, ValueMap fieldPaths) {
    m_writes.append(Write::update(ref, std::move(fieldPaths)));
    return *this;
}

Transaction &Transaction::remove(const DocumentReference &ref) {
    m_writes.append(Write::remove(ref));
    return *this;
}

static QCoro::Task<QByteArray> beginTransaction(detail::ConnectionPtr conn, QByteArray retrying) {
    ojson readWrite = ojson::object();
    // A first attempt sends an empty readWrite object; a retry names the aborted transaction.
    if (!retrying.isEmpty()) readWrite["retryTransaction"] = retrying.toStdString();
    const ojson body{{"options", ojson{{"readWrite", readWrite}}}};
    const json reply = co_await detail::call(conn, "POST", conn->url({}, QStringLiteral(":beginTransaction")), body);
    if (!reply.contains("transaction") || !reply.at("transaction").is_string())
        throw DecodeError(QStringLiteral("resposta sem \"transaction\""));
    // The id is kept exactly as the service returned it and passed back as-is in reads, commit and
    // rollback.
    co_return QByteArray::fromStdString(reply.at("transaction").get<std::string>());
}

static QCoro::Task<void> rollback(detail::ConnectionPtr conn, QByteArray id) {
    try {
        const ojson body{{"transaction", id.toStdString()}};
        co_await detail::call(conn, "POST", conn->url({}, QStringLiteral(":rollback")), body);
    } catch (const PlatformError &e) {
        // The transaction is abandoned either way; the service drops it on its own.
        qDebug().noquote() << "firestore: rollback failed:" << errorKindName(e.kind());
    }
}

static QCoro::Task<void> runInTransaction(detail::ConnectionPtr conn, Firestore::TransactionBody body, int maxAttempts) {
    QByteArray previous;
    for (int attempt = 1;; ++attempt) {
        const QByteArray id = co_await beginTransaction(conn, previous);
        // Each attempt builds a fresh Transaction, so writes queued by an earlier run of the body
        // are dropped.
        Transaction tx(conn, id);
        std::exception_ptr failure;
        bool aborted = false;
        bool committed = false;
        bool commitSent = false;
        try {
            co_await body(tx);
            // Set before the commit, so a failure from here on skips the rollback below. A failure
            // inside the body still rolls back.
            commitSent = true;
            co_await detail::commit(conn, tx.writes(), id);
            committed = true;
        } catch (const PlatformError &e) {
            // Only ErrorKind::Aborted is retried. Any other failure, PlatformError or not, is
            // rethrown after the rollback.
            aborted = e.kind() == ErrorKind::Aborted;
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (committed) co_return;
        // A refused commit has already ended the transaction at the service.
        if (!commitSent) co_await rollback(conn, id);
        // Attempts are counted from 1: with maxAttempts 5, the fifth Aborted failure is rethrown
        // rather than retried.
        if (!aborted || attempt >= maxAttempts) std::rethrow_exception(failure);
        qDebug().noquote() << "firestore: transaction aborted, trying again, attempt" << attempt + 1;
        // The next beginTransaction passes this id as retryTransaction.
        previous = id;
        // A random pause, growing with each attempt, so two clients that
        // collided do not collide again in lock-step.
        const int ceiling = std::min(1000, 25 << std::min(attempt, 6));
        // The wait is uniform in [0, ceiling) ms. The ceiling is 50 ms after attempt 1, then 100,
        // 200, 400 and 800, and from attempt 6 on it is 1000 ms, because 25<<6 = 1600 is capped.
        co_await QCoro::sleepFor(std::chrono::milliseconds(QRandomGenerator::global()->bounded(ceiling)));
    }
}

QCoro::Task<void> Firestore::runTransaction(TransactionBody body, int maxAttempts) const {
    // A maxAttempts of zero or less is raised to 1, so the body always runs once.
    return runInTransaction(m_connection, std::move(body), std::max(1, maxAttempts));
}

// ---- Firestore

Firestore::Firestore(const QString &projectId, TokenSource tokens, const QString &baseUrl) {
    auto c = std::make_shared<detail::Connection>();
    c->projectId = projectId;
    c->baseUrl = baseUrl;
    c->tokenSource = std::move(tokens);
    m_connection = std::move(c);
}

Firestore &Firestore::initialize(const QString &projectId, TokenSource tokens) {
    // A second call throws Internal rather than replacing the client, so earlier references to the
    // client still point to the one in use.
    if (g_instance)
        throw PlatformError(ErrorKind::Internal, QStringLiteral("O cliente do banco de dados já foi criado"));
    g_instance = new Firestore(projectId, std::move(tokens)); // lives for the whole run
    return *g_instance;
}

Firestore &Firestore::initialize(const QString &projectId, auth::FirebaseAuth &auth) {
    Firestore &db = initialize(projectId, tokensFrom(auth));
    // A refreshed token, a sign-in or a sign-out: the live stream starts again under the new identity.
    std::weak_ptr<const detail::Connection> weak = db.m_connection;
    auto recheck = [weak] {
        if (const auto connection = weak.lock(); connection && connection->watch) connection->watch->checkToken();
    };
    // The auth object is the context of both connections, so they end when it is destroyed.
    QObject::connect(&auth, &auth::FirebaseAuth::refreshFinished, &auth, recheck);
    QObject::connect(&auth, &auth::FirebaseAuth::signedInChanged, &auth, recheck);
    return db;
}

Firestore &Firestore::instance() {
    if (!g_instance)
        throw PlatformError(ErrorKind::Internal, QStringLiteral("O cliente do banco de dados ainda não foi criado"));
    return *g_instance;
}

bool Firestore::isInitialized() { return g_instance != nullptr; }

void Firestore::stopStreams() { detail::Watch::stopAll(); }

void Firestore::resetInstanceForTesting() {
    delete g_instance;
    g_instance = nullptr;
}

static QCoro::Task<QString> tokenOf(QPointer<auth::FirebaseAuth> auth) {
    // If the auth object is gone (the QPointer is null) or nobody is signed in, the token is an
    // empty string.
    if (!auth || !auth->isSignedIn()) co_return QString();
    co_return co_await auth->idToken();
}

Firestore::TokenSource Firestore::tokensFrom(auth::FirebaseAuth &auth) {
    QPointer<auth::FirebaseAuth> pointer(&auth);
    // The lambda holds a QPointer, not the reference, so a destroyed auth client gives empty
    // tokens instead of a dangling access.
    return [pointer]() { return tokenOf(pointer); };
}

static QCoro::Task<QString> constantToken(QString token) { co_return token; }

Firestore::TokenSource Firestore::fixedToken(const QString &token) {
    return [token]() { return constantToken(token); };
}

// Only leading and trailing slashes are stripped; inner empty segments stay. For example, "/a//b/"
// gives ["a", "", "b"], and "" gives one empty segment.
static QStringList splitPath(const QString &path) {
    QString trimmed = path;
    while (trimmed.startsWith(QLatin1Char('/'))) trimmed.remove(0, 1);
    while (trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    return trimmed.split(QLatin1Char('/'));
}

CollectionReference Firestore::collection(const QString &path) const {
    const QStringList segments = splitPath(path);
    QString why;
    // A collection needs an odd number of segments, such as "fretes" (1) or "a/b/c" (3). An
    // invalid path is not thrown here; the reason goes to the reference with the path.
    if (segments.size() % 2 == 0) why = QStringLiteral("Caminho de coleção inválido: %1").arg(path);
    for (const QString &s : segments)
        if (s.isEmpty()) why = QStringLiteral("Caminho de coleção inválido: %1").arg(path);
    return CollectionReference(m_connection, segments, why);
}

DocumentReference Firestore::document(const QString &path) const {
    const QStringList segments = splitPath(path);
    QString why;
    // A document needs an even number of segments, such as "empresas/123". Only the segments
    // before the id are checked for emptiness here.
    if (segments.size() % 2 != 0) why = QStringLiteral("Caminho de documento inválido: %1").arg(path);
    for (qsizetype i = 0; i + 1 < segments.size(); ++i)
        if (segments[i].isEmpty()) why = QStringLiteral("Caminho de documento inválido: %1").arg(path);
    return DocumentReference(m_connection, segments, why);
}

} // namespace platform::firestore
