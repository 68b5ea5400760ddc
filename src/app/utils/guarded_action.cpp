/*
 * Implements the parts of a guarded screen action. ActionRun marks its owner widget with a dynamic
 * property built from the gate (or name) and key, so a second press on the same screen is ignored
 * while the first runs; it also opens the loading dialog and sets the busy state, and its
 * destructor undoes all of that. Failures are logged with their outcome and turned into one
 * Portuguese text by kind, then shown after the loading dialog closes, either through the options'
 * showFailure or as a toast. attempt and runUnwatched catch a step's std::exception: attempt
 * reports it as the action's and yields false, while runUnwatched only logs it.
 */
#include "app/utils/guarded_action.h"

#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/manager/custom_toast.h"

#include <QDebug>
#include <QVariant>

namespace app {

// A refusal keeps its own text; an exception that is not a PlatformError is treated as Internal,
// so std::bad_alloc, for example, gets the generic text.
QString failureText(const std::exception &failure) {
    if (dynamic_cast<const ActionRefused *>(&failure)) return static_cast<const ActionRefused &>(failure).message();
    const auto *error = dynamic_cast<const platform::PlatformError *>(&failure);
    using platform::ErrorKind;
    // Kinds without a case here, including a plain PlatformError of kind PreconditionFailed, fall
    // to the generic text.
    switch (error ? error->kind() : ErrorKind::Internal) {
    case ErrorKind::Network: return QStringLiteral("Sem conexão com o servidor. Verifique a internet e tente novamente.");
    case ErrorKind::Unavailable:
    case ErrorKind::Aborted: return QStringLiteral("O servidor está ocupado ou indisponível no momento. Tente novamente.");
    case ErrorKind::Permission:
    case ErrorKind::Unauthenticated:
    case ErrorKind::Authentication: return QStringLiteral("Sua sessão não tem permissão para esta operação. Entre novamente.");
    case ErrorKind::NotFound: return QStringLiteral("O registro não foi encontrado. Ele pode ter sido excluído.");
    case ErrorKind::Decode: return QStringLiteral("Os dados recebidos estão em um formato inesperado.");
    default: return QStringLiteral("Ocorreu um erro inesperado. Tente novamente.");
    }
}

// RequestCancelled is tested first, so a cancelled request logs as "cancelled:" whatever else it
// derives from.
void logFailure(const char *action, const std::exception &failure) {
    const char *outcome = dynamic_cast<const platform::RequestCancelled *>(&failure) ? "cancelled:"
        : dynamic_cast<const ActionRefused *>(&failure)                            ? "refused:"
                                                                                   : "failed:";
    qDebug().noquote() << action << outcome << platform::loggableText(failure);
}

ActionRun::ActionRun(QWidget *owner, ActionOptions options)
    : m_owner(owner), m_window(owner ? owner->window() : nullptr), m_options(std::move(options)) {
    if (!owner) return;
    // Example: name "saving the warehouse", no gate, key "42" gives the property
    // "drovana.running:saving the warehouse/42". Because it is set on the owner widget, the same
    // action on another screen is not blocked.
    m_runningMark = QByteArray("drovana.running:") + (m_options.gate ? m_options.gate : m_options.name) + '/' +
                    m_options.key.toUtf8();
    // A second press while the first runs: nothing at all.
    if (owner->property(m_runningMark.constData()).toBool()) return;
    owner->setProperty(m_runningMark.constData(), true);
    m_started = true;
    // Opened before the body's first wait, so its barrier takes the next press too.
    if (m_options.loadingDialog) m_loading = design::showLoadingDialog(owner, *m_options.loadingDialog);
    if (m_options.busy) m_options.busy(true);
}

// Only a run that started undoes the mark; a refused second press must not clear the property that
// the first press still holds.
ActionRun::~ActionRun() {
    if (!m_started) return;
    m_loading.close();
    // Once the owner is gone, its property, busy and ended are skipped, but the loading dialog is
    // still closed.
    if (!m_owner) return;
    m_owner->setProperty(m_runningMark.constData(), QVariant());
    if (m_options.busy) m_options.busy(false);
    if (m_owner && m_options.ended) m_options.ended();
}

void ActionRun::checkOwner() const {
    // ActionDropped is not a std::exception, so guardedAction catches it on its own, and attempt
    // lets it pass.
    if (!m_owner) throw ActionDropped{};
}

void ActionRun::success(const QString &text) const {
    // Toasts go to the window, which may outlive the screen; if the window is gone too, nothing is
    // shown.
    if (m_window) design::CustomToast(m_window).successToast(text);
}

void ActionRun::warning(const QString &text) const {
    if (m_window) design::CustomToast(m_window).warningToast(text);
}

design::LayerHandle ActionRun::showLoading(const QString &title) {
    // Opens a dialog only when none is open, and returns the handle of the open one either way.
    if (m_owner && !m_loading.isOpen()) m_loading = design::showLoadingDialog(m_owner, title);
    return m_loading;
}

void ActionRun::closeLoading() { m_loading.close(); }

void ActionRun::tell(const QString &text, bool refused) {
    // The dialog goes first: a failure line or toast is never under it.
    m_loading.close();
    // A custom showFailure runs only while the screen exists; the default toast still goes to the
    // window after the screen is gone.
    if (m_options.showFailure) {
        if (m_owner) m_options.showFailure(text);
    } else if (m_window) {
        if (refused) design::CustomToast(m_window).warningToast(text);
        else design::CustomToast(m_window).errorToast(text);
    }
}

// No owner check follows the step, so the body goes on even when the screen closed meanwhile.
QCoro::Task<bool> ActionRun::attempt(QCoro::Task<void> step) {
    try {
        co_await std::move(step);
    } catch (const std::exception &e) {
        fail(e);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> runUnwatched(QCoro::Task<void> step, const char *name) {
    try {
        co_await std::move(step);
    } catch (const std::exception &e) {
        logFailure(name, e);
    }
}

// A refusal bypasses describe and failurePrefix.
void ActionRun::fail(const std::exception &failure) {
    logFailure(m_options.name, failure);
    // A refused step is told as it is, as a warning.
    if (dynamic_cast<const ActionRefused *>(&failure)) {
        tell(failureText(failure), true);
        return;
    }
    const QString text = m_options.describe ? m_options.describe(failure) : failureText(failure);
    tell(m_options.failurePrefix + text, false);
}

// Reached only for a thrown value that is not a std::exception.
void ActionRun::failUnknown() {
    qDebug().noquote() << m_options.name << "failed: unknown failure";
    tell(m_options.failurePrefix + QStringLiteral("Ocorreu um erro inesperado. Tente novamente."), false);
}

void ActionRun::dropped() { qDebug().noquote() << m_options.name << "dropped: its screen closed"; }

} // namespace app
