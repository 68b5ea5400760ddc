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
#include <optional>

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

QString SignUpRepository::emailInUseText() {
    return QStringLiteral("O e-mail fornecido já está em uso por outro usuário");
}

QString SignUpRepository::unknownAccountProblemText() {
    return QStringLiteral("Problema desconhecido ao criar conta de usuário. Contate o suporte");
}

namespace {

// A company record left by an earlier attempt of this same person: its
// responsible user has the e-mail of the account just signed into (so its
// password), and nobody has reviewed it yet.
bool isOwnHalfMade(const platform::firestore::Document &stored, const QString &email) {
    try {
        const core::CompanyModel company = core::CompanyModel::fromDocument(stored);
        const core::CadastralStatusModel &s = company.situacaoCadastral;
        const bool reviewed = s.aprovado.situacao || s.rejeitado.situacao || s.ativo.situacao || s.inativo.situacao ||
                              s.bloqueado.situacao || s.dadosIncompletos.situacao;
        return !reviewed && company.responsavel.email.compare(email, Qt::CaseInsensitive) == 0;
    } catch (const std::exception &) {
        return false; // not a company record this program can read: not this person's
    }
}

// User records of the e-mail under another account id: left by an earlier
// attempt whose account was deleted afterwards. Started and not awaited.
QCoro::Task<void> dropStaleUsersInBackground(FiredartRefs refs, QString email, QString userId) {
    try {
        const auto query = refs.usersRef.whereEqualTo(QStringLiteral("email"), email);
        for (const platform::firestore::Document &d : co_await query.get())
            if (d.id != userId) co_await refs.usersRef.document(d.id).remove();
    } catch (const std::exception &e) {
        qDebug().noquote() << "sign-up: an earlier attempt's user record stays:" << textOf(e);
    }
}

} // namespace

QCoro::Task<Result<bool>> SignUpRepository::createAccount(core::CompanyModel company) {
    QPointer<platform::auth::FirebaseAuth> auth(_auth);
    const FiredartRefs refs = _refs;
    const QString email = company.responsavel.email;
    const QString password = company.responsavel.password;

    // An attempt that failed half way may have left the account (its answer
    // lost, or its deletion failed too): the same e-mail and password enter
    // it, and this attempt finishes what that one left.
    core::UserModel newUser = core::UserModel::create();
    bool resumed = false;
    std::optional<platform::AuthError> taken;
    try {
        const platform::auth::User account = co_await auth->signUp(email, password);
        newUser.id = account.id;
    } catch (const platform::AuthError &e) {
        if (!e.message().startsWith(QLatin1String("EMAIL_EXISTS"))) co_return Result<bool>::failure(DbException().getFiredartAuthException(e));
        taken = e;
    }
    if (taken) {
        bool entered = false;
        try {
            const platform::auth::User account = co_await auth->signIn(email, password);
            newUser.id = account.id;
            entered = true;
        } catch (const platform::AuthError &) {
        }
        if (!entered) co_return Result<bool>::failure(DbException().getFiredartAuthException(*taken));
        resumed = true;
    }
    if (newUser.id.isEmpty()) {
        // Nothing was written; no half-made account stays signed in.
        if (auth) auth->signOut();
        co_return Result<bool>::failure(unknownAccountProblemText());
    }

    const QString companyId = core::DataTools::getOnlyNumbers(company.cnpj);
    const auto companyRef = refs.companiesRef.document(companyId);
    const auto userRef = refs.usersRef.document(newUser.id);
    // An account whose user record is already written is never deleted here.
    bool userRecorded = false;
    if (resumed) {
        // An account that is already some company's user is not this
        // sign-up's to finish.
        std::optional<platform::firestore::Document> user;
        try {
            if (co_await userRef.exists()) user = co_await userRef.get();
        } catch (const std::exception &e) {
            qDebug().noquote() << "sign-up: the earlier attempt's user record was not read:" << textOf(e);
            if (auth) auth->signOut();
            co_return Result<bool>::failure(companyNotSavedText());
        }
        if (user && core::DataTools::getOnlyNumbers(user->fields.value(QStringLiteral("cnpj_empresa")).toString()) != companyId) {
            if (auth) auth->signOut();
            co_return Result<bool>::failure(emailInUseText());
        }
        userRecorded = user.has_value();
    }

    // Created, never set over another company: a CNPJ already signed up
    // keeps its stored company. This person's own record of an earlier
    // attempt is replaced by this one's data.
    bool written = false;
    try {
        co_await companyRef.create(company.toMap());
        written = true;
    } catch (const platform::PlatformError &e) {
        if (e.kind() != platform::ErrorKind::AlreadyExists) qDebug().noquote() << "sign-up: the company was not written:" << textOf(e);
    } catch (const std::runtime_error &e) {
        qDebug().noquote() << "sign-up: the company was not written:" << textOf(e);
    }
    if (!written) {
        // Also when the write failed: its answer may have been lost after it
        // was stored.
        std::optional<platform::firestore::Document> stored;
        try {
            if (co_await companyRef.exists()) stored = co_await companyRef.get();
        } catch (const std::exception &e) {
            qDebug().noquote() << "sign-up: the company was not read back:" << textOf(e);
        }
        if (stored && isOwnHalfMade(*stored, email)) {
            try {
                co_await companyRef.set(company.toMap(), platform::firestore::Precondition::updatedAt(*stored));
                written = true;
            } catch (const std::exception &e) {
                qDebug().noquote() << "sign-up: the earlier attempt's company was not replaced:" << textOf(e);
            }
        }
        if (!written) {
            if (userRecorded) {
                if (auth) auth->signOut();
            } else {
                deleteAccountInBackground(auth);
            }
            co_return Result<bool>::failure(stored && !isOwnHalfMade(*stored, email) ? companyExistsText()
                                                                                      : companyNotSavedText());
        }
    }

    try {
        co_await userRef.set(company.responsavel.toMap());
    } catch (const std::runtime_error &e) {
        qDebug().noquote() << "sign-up: the user record was not written:" << textOf(e);
        undoInBackground(auth, refs, companyId);
        co_return Result<bool>::failure(userNotSavedText());
    }
    dropStaleUsersInBackground(refs, email, newUser.id);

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
