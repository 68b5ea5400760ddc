#pragma once

#include "core/database/references.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QString>

namespace core {
class CompanyModel;
}
namespace platform::auth {
class FirebaseAuth;
}

// Turns a filled company into its authentication account, its "empresas"
// document and its responsible user's "usuarios" document, then signs the new
// account in. A second attempt with the same CNPJ, e-mail and password
// finishes what a failed one left: the account it made is entered again, and
// its company record (this e-mail's, not yet reviewed) is replaced.
class SignUpRepository {
public:
    SignUpRepository(FiredartRefs refs, platform::auth::FirebaseAuth &auth);

    // true when everything succeeded and the client is signed in as the new
    // user; otherwise the Portuguese text to show. A failure to reach the
    // authentication service at all propagates (a NetworkError).
    QCoro::Task<platform::Result<bool>> createAccount(core::CompanyModel company);

    // Shown when the company document already exists: it is never replaced.
    static QString companyExistsText();
    // A failed company write; the new account is deleted.
    static QString companyNotSavedText();
    // A failed user write; the new company and account are deleted.
    static QString userNotSavedText();
    // Everything was created but the sign-in failed: the page sends the user
    // to the login page with it.
    static QString createdButNotSignedInText();
    static QString unknownAccountProblemText();
    // The e-mail and password enter an account that is another company's user.
    static QString emailInUseText();

private:
    FiredartRefs _refs;
    platform::auth::FirebaseAuth *_auth;
};
