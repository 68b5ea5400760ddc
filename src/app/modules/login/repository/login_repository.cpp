/*
 * Signs an account in through the authentication service and admits it only when a matching
 * "usuarios" record exists. signIn and the signed-in checks all reach hasUserRecord, which tries
 * the account id, then the given e-mail, then the e-mail the service reports. Authentication
 * errors become failure results carrying DbException's text, and other exceptions propagate. The
 * repository keeps copied references and a non-owning pointer to the authentication object, which
 * therefore has to outlive it.
 */
#include "app/modules/login/repository/login_repository.h"

#include "app/modules/home/repository/home_repository.h"
#include "core/database/exceptions.h"
#include "platform/auth/firebase_auth.h"
#include "platform/errors.h"

#include <QDebug>
#include <optional>

using platform::Result;

namespace {

// kNotFound is returned when the service leaves no usable signed-in account, and kNoAccess when no
// record matches.
const QString kNotFound = QStringLiteral("Usuário não encontrado!");
const QString kNoAccess = QStringLiteral("Usuário não possui acesso a este módulo!");

// The account's "usuarios" record: by the account's id (the id sign-up
// writes), else by each e-mail in turn. The authentication service ignores
// case in e-mails while the equality query does not, so the e-mail as the
// service reports it is tried after the one given.
QCoro::Task<bool> hasUserRecord(FiredartRefs refs, QString userId, QString firstEmail, QString reportedEmail) {
    // A lookup that finds something ends the search with whether its id is non-empty, so the next
    // lookup runs only when the one before found nothing.
    if (auto byId = co_await user_records::readById(refs, userId)) co_return !byId->id.isEmpty();
    if (auto byEmail = co_await user_records::findByEmail(refs, firstEmail)) co_return !byEmail->id.isEmpty();
    // Skips a second, identical query when both e-mails agree.
    if (reportedEmail != firstEmail)
        if (auto byReported = co_await user_records::findByEmail(refs, reportedEmail))
            co_return !byReported->id.isEmpty();
    co_return false;
}

} // namespace

LoginRepository::LoginRepository(FiredartRefs refs, platform::auth::FirebaseAuth &auth)
    : _refs(std::move(refs)), _auth(&auth) {}

QCoro::Task<Result<bool>> LoginRepository::signIn(QString email, QString password) {
    // These copies are taken before the first suspension, and past it the body reads only them,
    // never the members.
    platform::auth::FirebaseAuth *auth = _auth;
    const FiredartRefs refs = _refs;
    try {
        const platform::auth::User account = co_await auth->signIn(email, password);
        // A sign-in that returned but left no signed-in user, or an empty id, counts as not found,
        // and the half-made session is cleared.
        if (!auth->isSignedIn() || auth->userId().isEmpty()) {
            auth->signOut();
            co_return Result<bool>::failure(kNotFound);
        }
        const bool allowed = co_await hasUserRecord(refs, auth->userId(), email, account.email);
        if (allowed) co_return true;
        auth->signOut();
        co_return Result<bool>::failure(kNoAccess);
    } catch (const platform::AuthError &e) {
        auth->signOut();
        qDebug().noquote() << "sign-in refused:" << e.message();
        // The client was signed out first, so a refused sign-in never leaves a session behind.
        co_return Result<bool>::failure(DbException().getFiredartAuthException(e));
    } catch (...) {
        // A failed database read must not leave a signed-in client behind.
        auth->signOut();
        throw;
    }
}

QCoro::Task<Result<bool>> LoginRepository::passwordRecovery(QString email) {
    platform::auth::FirebaseAuth *auth = _auth;
    try {
        co_await auth->resetPassword(email);
        co_return true;
    } catch (const platform::AuthError &e) {
        co_return Result<bool>::failure(DbException().getFiredartAuthException(e));
    }
}

QCoro::Task<bool> LoginRepository::signedInAccountHasRecord() {
    platform::auth::FirebaseAuth *auth = _auth;
    const FiredartRefs refs = _refs;
    if (!auth->isSignedIn() || auth->userId().isEmpty()) co_return false;
    // Both e-mail arguments are the cached e-mail, so this call makes at most two lookups.
    bool allowed = co_await hasUserRecord(refs, auth->userId(), auth->email(), auth->email());
    if (!allowed) {
        // Only after a miss: the user is fetched again, and the e-mail lookup is retried with an
        // empty id when the fresh e-mail differs from the cached one.
        const platform::auth::User account = co_await auth->getUser();
        if (account.email != auth->email()) allowed = co_await hasUserRecord(refs, {}, account.email, account.email);
    }
    co_return allowed;
}

QCoro::Task<bool> LoginRepository::signedInUserHasAccess() {
    platform::auth::FirebaseAuth *auth = _auth;
    bool allowed = false;
    try {
        allowed = co_await signedInAccountHasRecord();
    } catch (...) {
        auth->signOut();
        throw;
    }
    // A plain refusal signs out here; an exception signed out above and still reaches the caller.
    if (!allowed) auth->signOut();
    co_return allowed;
}

void LoginRepository::signOut() { _auth->signOut(); }
