#include "app/modules/sign_up/repository/sign_up_repository.h"

#include "core/database/exceptions.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/user_model.h"
#include "core/utils/data_tools.h"
#include "platform/auth/firebase_auth.h"
#include "platform/errors.h"
#include "platform/http/redaction.h"

#include <QDebug>
#include <QPointer>

using platform::Result;

namespace {

// The text a failed write or sign-in hands to the user: the client's own
// description, without anything that could carry a credential.
QString textOf(const std::exception &e) {
    if (const auto *p = dynamic_cast<const platform::PlatformError *>(&e)) return platform::redactText(p->message());
    return platform::redactText(QString::fromUtf8(e.what()));
}

// Started and not awaited: the text goes back to the page at once.
QCoro::Task<void> deleteAccountInBackground(QPointer<platform::auth::FirebaseAuth> auth) {
    if (!auth) co_return;
    try {
        co_await auth->deleteAccount();
    } catch (const std::exception &e) {
        qDebug().noquote() << "could not delete the new account:" << textOf(e);
    }
}

} // namespace

SignUpRepository::SignUpRepository(FiredartRefs refs, platform::auth::FirebaseAuth &auth)
    : _refs(std::move(refs)), _auth(&auth) {}

QString SignUpRepository::companyExistsText() {
    return QStringLiteral("Já existe uma empresa cadastrada com este CNPJ. Contate o suporte");
}

QString SignUpRepository::unknownAccountProblemText() {
    return QStringLiteral("Problema desconhecido ao criar conta de usuário. Contate o suporte");
}

QCoro::Task<Result<bool>> SignUpRepository::createAccount(core::CompanyModel company) {
    QPointer<platform::auth::FirebaseAuth> auth(_auth);
    const FiredartRefs refs = _refs;
    const QString email = company.responsavel.email;
    const QString password = company.responsavel.password;

    core::UserModel newUser = core::UserModel::create();
    try {
        const platform::auth::User account = co_await auth->signUp(email, password);
        newUser.id = account.id;
    } catch (const platform::AuthError &e) {
        co_return Result<bool>::failure(DbException().getFiredartAuthException(e));
    }
    if (newUser.id.isEmpty()) {
        // Nothing was written; no half-made account stays signed in.
        if (auth) auth->signOut();
        co_return Result<bool>::failure(unknownAccountProblemText());
    }

    // Created, never set: a CNPJ already signed up keeps its stored company.
    const QString companyId = core::DataTools::getOnlyNumbers(company.cnpj);
    try {
        co_await refs.companiesRef.document(companyId).create(company.toMap());
    } catch (const platform::PlatformError &e) {
        deleteAccountInBackground(auth);
        if (e.kind() == platform::ErrorKind::AlreadyExists) co_return Result<bool>::failure(companyExistsText());
        co_return Result<bool>::failure(textOf(e));
    } catch (const std::runtime_error &e) {
        deleteAccountInBackground(auth);
        co_return Result<bool>::failure(textOf(e));
    }

    try {
        co_await refs.usersRef.document(newUser.id).set(company.responsavel.toMap());
    } catch (const std::runtime_error &e) {
        deleteAccountInBackground(auth);
        co_return Result<bool>::failure(textOf(e));
    }

    try {
        co_await auth->signIn(email, password);
    } catch (const std::runtime_error &e) {
        if (auth) auth->signOut();
        co_return Result<bool>::failure(textOf(e));
    }
    co_return true;
}
