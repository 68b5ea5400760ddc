/*
 * Forwards account creation to the shared repository. The pointer is copied before awaiting, so
 * the coroutine holds its own reference for the whole call.
 */
#include "app/modules/sign_up/controller/sign_up_controller.h"

#include "app/modules/sign_up/repository/sign_up_repository.h"
#include "core/models/apps/company_model.h"

_SignUpControllerBase::_SignUpControllerBase(std::shared_ptr<SignUpRepository> repository)
    : _repository(std::move(repository)) {}

QCoro::Task<platform::Result<bool>> _SignUpControllerBase::createAccount(core::CompanyModel company) {
    std::shared_ptr<SignUpRepository> repository = _repository;
    co_return co_await repository->createAccount(std::move(company));
}
