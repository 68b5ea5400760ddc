#pragma once

#include "platform/result.h"

#include <QCoroTask>
#include <QString>
#include <memory>

class LoginRepository;

// The login area's calls; it keeps no state of its own.
class LoginController {
public:
    explicit LoginController(std::shared_ptr<LoginRepository> repository);

    QCoro::Task<platform::Result<bool>> signIn(QString email, QString password);
    QCoro::Task<platform::Result<bool>> passwordRecovery(QString email);
    QCoro::Task<bool> signedInUserHasAccess();
    QCoro::Task<bool> signedInAccountHasRecord();
    void signOut();

private:
    std::shared_ptr<LoginRepository> _repository;
};
