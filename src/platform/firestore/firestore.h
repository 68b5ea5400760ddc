#pragma once

// Client of the Firestore REST v1 interface.
//
// One client per program, created once at start-up:
//
//   Firestore::initialize(projectId, FirebaseAuth::instance());
//   auto &db = Firestore::instance();
//
// References are cheap values; nothing is read until asked:
//
//   CollectionReference fretes = db.collection("fretes");
//   DocumentReference ref = db.collection("empresas").document(cnpj);
//   Document doc = co_await ref.get();                 // NotFoundError when it is not there
//   bool there = co_await ref.exists();
//   Document added = co_await fretes.add({{"preco_frete", 1500.0}});   // generated id
//   co_await ref.set(fields);                          // create or replace whole
//   co_await ref.update({{"status.publicado", true}}); // only these field paths; NotFoundError when missing
//   co_await ref.update(paths, Precondition::updatedAt(doc));         // ... and only if unchanged since doc
//   co_await ref.remove();
//   co_await ref.collection("galpoes").get();          // sub-collections; at most the first 1024 documents
//   co_await fretes.whereEqualTo("id_empresa", id).whereArrayContains("tags", "x").get();  // AND, every match
//   Subscription s = ref.stream().listen(onDocument, onError);  // live
//   co_await db.commit({Write::set(a, fa), Write::remove(b)});  // atomic
//   co_await db.runTransaction([&](Transaction &tx) -> QCoro::Task<void> { ... });  // retried when aborted
//
// Every call carries "Authorization: Bearer <ID token>" from the token source
// (the signed-in user's token through the authentication client; tests may
// give "owner" for the platform's emulator). The base URL is the setting
// firestore.baseUrl (FIRESTORE_EMULATOR_HOST maps there).
//
// Ids: each path segment is percent-encoded (ids may hold blanks and colons);
// an id or collection name holding "/" is refused (PlatformError
// InvalidArgument) before any request; an empty id is refused for writes and
// deletes, and a read of it is a NotFoundError without a request.
//
// Failures: the service's error envelope becomes a PlatformError of the
// matching kind (NOT_FOUND is a NotFoundError, PERMISSION_DENIED Permission,
// FAILED_PRECONDITION PreconditionFailed, ALREADY_EXISTS, ABORTED,
// UNAUTHENTICATED, INVALID_ARGUMENT, UNAVAILABLE...); no reply at all is a
// NetworkError; a reply that is not the service's shape is a NetworkError or
// DecodeError.
//
// Streams listen: every stream of a client is one target of the client's one
// gRPC Listen stream (the host of firestore.baseUrl, on firestore.listenPort
// when set; TLS for https). Each delivers, on the UI thread, its first value once the
// service says the target is current, then a value only when what it watches
// changed. A document stream whose document is missing delivers a
// NotFoundError event; a target the service refuses delivers its error and
// ends. A dropped stream comes back by itself, each target resuming where it
// stood. With firestore.liveMode "poll", or when the stream cannot be opened
// at all, streams read again every firestore.streamPollMs milliseconds
// instead (a failed read is an error event, the same failure twice in a row
// only once, and polling goes on). Cancelling the subscription stops it.

#include "platform/firestore/references.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <functional>

namespace platform::auth {
class FirebaseAuth;
}

namespace platform::firestore {

// Reads and writes of one read-write transaction. Reads must come before
// writes; the writes are sent together when the transaction body ends.
class Transaction {
public:
    Transaction(detail::ConnectionPtr connection, QByteArray id) : m_connection(std::move(connection)), m_id(std::move(id)) {}

    // The document as seen by this transaction; NotFoundError when it is not there.
    QCoro::Task<Document> get(const DocumentReference &ref) const;
    // The same, with a missing document as nullopt.
    QCoro::Task<std::optional<Document>> find(const DocumentReference &ref) const;

    Transaction &set(const DocumentReference &ref, ValueMap fields);
    Transaction &create(const DocumentReference &ref, ValueMap fields);
    Transaction &update(const DocumentReference &ref, ValueMap fieldPaths);
    Transaction &remove(const DocumentReference &ref);

    QByteArray id() const { return m_id; }
    const QList<Write> &writes() const { return m_writes; }

private:
    detail::ConnectionPtr m_connection;
    QByteArray m_id; // base64, as the service gave it
    QList<Write> m_writes;
};

class Firestore {
public:
    using TokenSource = detail::TokenSource;
    using TransactionBody = std::function<QCoro::Task<void>(Transaction &)>;
    static constexpr int defaultTransactionAttempts = 5;

    // The program's client, created once at start-up; a second creation throws.
    static Firestore &initialize(const QString &projectId, auth::FirebaseAuth &auth);
    static Firestore &initialize(const QString &projectId, TokenSource tokens);
    // Throws when initialize() has not run.
    static Firestore &instance();
    static bool isInitialized();
    // Ends the live streams of every client, for good (the program's shutdown).
    static void stopStreams();
    // Tests only: forgets the program's client so the next initialize() succeeds.
    static void resetInstanceForTesting();

    // The signed-in user's ID token, or none when nobody is signed in.
    static TokenSource tokensFrom(auth::FirebaseAuth &auth);
    // A fixed token (the emulator's "owner", a test's token).
    static TokenSource fixedToken(const QString &token);

    // A client of its own; an empty baseUrl follows the settings at each call.
    Firestore(const QString &projectId, TokenSource tokens, const QString &baseUrl = {});

    QString projectId() const { return m_connection->projectId; }
    // A collection by its slash path ("fretes", "administrativo/drovana/reclamacoes").
    CollectionReference collection(const QString &path) const;
    // A document by its slash path ("empresas/123").
    DocumentReference document(const QString &path) const;

    // Applies every write or none; a failed precondition fails the whole commit.
    QCoro::Task<QList<WriteResult>> commit(QList<Write> writes) const;
    // Runs body inside a read-write transaction and commits its writes; when
    // the service aborts it (another writer got there first), runs it again
    // from the start, at most maxAttempts times in all. A failure of the body
    // rolls the transaction back and is rethrown.
    QCoro::Task<void> runTransaction(TransactionBody body, int maxAttempts = defaultTransactionAttempts) const;

private:
    detail::ConnectionPtr m_connection;
};

} // namespace platform::firestore
