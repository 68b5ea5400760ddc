/*
 * Forwards each login call to the shared LoginRepository and hands back its result unchanged; the
 * controller adds no checks, state or error handling, so exceptions from the repository reach the
 * caller as they are.
 */
#include "app/modules/login/controller/login_controller.h"

#include "app/modules/login/repository/login_repository.h"

using platform::Result;

LoginController::LoginController(std::shared_ptr<LoginRepository> repository) : _repository(std::move(repository)) {}

QCoro::Task<Result<bool>> LoginController::signIn(QString email, QString password) {
    // The local copy keeps the repository alive across the suspension even if this controller is
    // destroyed before the call resumes; the next three methods do the same.
    std::shared_ptr<LoginRepository> repository = _repository;
    co_return co_await repository->signIn(std::move(email), std::move(password));
}

QCoro::Task<Result<bool>> LoginController::passwordRecovery(QString email) {
    std::shared_ptr<LoginRepository> repository = _repository;
    co_return co_await repository->passwordRecovery(std::move(email));
}

QCoro::Task<bool> LoginController::signedInUserHasAccess() {
    std::shared_ptr<LoginRepository> repository = _repository;
    co_return co_await repository->signedInUserHasAccess();
}

QCoro::Task<bool> LoginController::signedInAccountHasRecord() {
    std::shared_ptr<LoginRepository> repository = _repository;
    co_return co_await repository->signedInAccountHasRecord();
}

void LoginController::signOut() { _repository->signOut(); }
