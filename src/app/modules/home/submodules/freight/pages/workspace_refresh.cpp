/*
 * Rereads the current company through HomeController without the caller waiting. An empty company
 * id skips the read, and a failure is logged with redacted text instead of rethrown.
 */
#include "app/modules/home/submodules/freight/pages/workspace_refresh.h"

#include "app/modules/home/home_controller.h"
#include "platform/errors.h"
#include "platform/http/redaction.h"

#include <QCoroTask>
#include <QDebug>

namespace {

QCoro::Task<void> refresh(std::shared_ptr<HomeController> home) {
    const QString companyId = home->currentCompany().id;
    if (companyId.isEmpty()) co_return;
    try {
        co_await home->getCompanyData(companyId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "reading the company again failed:" << platform::loggableText(e);
    }
}

} // namespace

void refreshCompanyInBackground(std::shared_ptr<HomeController> home) {
    // Not awaited; the shared_ptr moved into the coroutine frame keeps the controller alive until
    // the read ends.
    if (home) refresh(std::move(home));
}
