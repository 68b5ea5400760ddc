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

// The client's own description of a failure, without anything that could
// carry a credential: for the debug console only, the user gets a
// Portuguese text.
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

// The company document was created by this very sign-up: it goes with the
// account, so the CNPJ can be signed up again. Started and not awaited.
QCoro::Task<void> undoInBackground(QPointer<platform::auth::FirebaseAuth> auth, FiredartRefs refs, QString companyId) {
    try {
        co_await refs.companiesRef.document(companyId).remove();
    } catch (const std::exception &e) {
        qDebug().noquote() << "could not delete the new company:" << textOf(e);
    }
    co_await deleteAccountInBackground(auth);
}

} // namespace

SignUpRepository::SignUpRepository(FiredartRefs refs, platform::auth::FirebaseAuth &auth)
    : _refs(std::move(refs)), _auth(&auth) {}

QString SignUpRepository::companyExistsText() {
    return QStringLiteral("Já existe uma empresa cadastrada com este CNPJ. Contate o suporte");
}

QString SignUpRepository::companyNotSavedText() {
    return QStringLiteral("Não foi possível salvar os dados da empresa. Verifique sua conexão e tente novamente.");
}

QString SignUpRepository::userNotSavedText() {
    return QStringLiteral("Não foi possível salvar os dados do responsável. Verifique sua conexão e tente novamente.");
}

QString SignUpRepository::createdButNotSignedInText() {
    return QStringLiteral("Conta criada. Entre com seu e-mail e senha.");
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
        qDebug().noquote() << "sign-up: the company was not written:" << textOf(e);
        co_return Result<bool>::failure(companyNotSavedText());
    } catch (const std::runtime_error &e) {
        deleteAccountInBackground(auth);
        qDebug().noquote() << "sign-up: the company was not written:" << textOf(e);
        co_return Result<bool>::failure(companyNotSavedText());
    }

    try {
        co_await refs.usersRef.document(newUser.id).set(company.responsavel.toMap());
    } catch (const std::runtime_error &e) {
        qDebug().noquote() << "sign-up: the user record was not written:" << textOf(e);
        undoInBackground(auth, refs, companyId);
        co_return Result<bool>::failure(userNotSavedText());
    }

    try {
        co_await auth->signIn(email, password);
    } catch (const std::runtime_error &e) {
        // Everything is written: the account only has to be entered from the login page.
        qDebug().noquote() << "sign-up: signing in the new account failed:" << textOf(e);
        if (auth) auth->signOut();
        co_return Result<bool>::failure(createdButNotSignedInText());
    }
    co_return true;
}
