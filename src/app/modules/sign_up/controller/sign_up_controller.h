#pragma once

#include "platform/result.h"

#include <QCoroTask>
#include <memory>

namespace core {
class CompanyModel;
}
class SignUpRepository;

// Holds only the field and the method; the sign-up area has no observable state.
class _SignUpControllerBase {
public:
    explicit _SignUpControllerBase(std::shared_ptr<SignUpRepository> repository);
    virtual ~_SignUpControllerBase() = default;

    // What the repository's createAccount returns, unchanged.
    QCoro::Task<platform::Result<bool>> createAccount(core::CompanyModel company);

protected:
    std::shared_ptr<SignUpRepository> _repository;
};

class SignUpController : public _SignUpControllerBase {
public:
    using _SignUpControllerBase::_SignUpControllerBase;
    // Nothing observable to list.
    QString toString() const { return QString(); }
};
