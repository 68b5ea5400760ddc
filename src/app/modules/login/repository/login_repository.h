#pragma once

#include "core/database/references.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QString>

namespace platform::auth {
class FirebaseAuth;
}

// Sign-in with the access check against "usuarios", password recovery and
// sign-out. Every failed sign-in leaves the client signed out.
class LoginRepository {
public:
    LoginRepository(FiredartRefs refs, platform::auth::FirebaseAuth &auth);

    // true when the account may enter; otherwise the Portuguese text to show.
    // Failures that are not the authentication service's pass to the caller.
    QCoro::Task<platform::Result<bool>> signIn(QString email, QString password);
    // true when the service accepted the request; otherwise its error's text.
    QCoro::Task<platform::Result<bool>> passwordRecovery(QString email);
    // Whether the account already signed in may enter; an account that may
    // not is signed out. Failures sign out and pass to the caller.
    QCoro::Task<bool> signedInUserHasAccess();
    // The same check, signing nobody out: for a caller that may no longer
    // want the answer when it comes.
    QCoro::Task<bool> signedInAccountHasRecord();
    void signOut();

private:
    FiredartRefs _refs;
    platform::auth::FirebaseAuth *_auth;
};
