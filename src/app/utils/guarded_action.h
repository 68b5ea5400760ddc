#pragma once

#include "design_system/overlay/overlay_host.h"
#include "platform/errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// Every screen action that calls the services runs through guardedAction:
//
//   QCoro::Task<void> Page::save() {
//       return app::guardedAction(this, {.name = "saving the warehouse", .loadingDialog = QStringLiteral("Salvando...")},
//                                 [this, controller = _controller](app::ActionRun &run) -> QCoro::Task<void> {
//           co_await run(controller->save(_warehouse));
//           run.success(QStringLiteral("Salvo com sucesso"));   // `this` is alive after every run(...)
//       });
//   }
//
// A second press while the action runs does nothing; the loading dialog and
// the screen's busy state are shown and cleared; once the screen is gone no
// line after the next run(...) runs; a failure is logged under the action's
// name with its cause and shown as one Portuguese text.
//
// Inside a coroutine, make the action in a statement of its own and then
// await it (auto action = guardedAction(...); co_await std::move(action);):
// GCC 12 destroys the braced options and the lambda of a co_await
// expression twice.
namespace app {

// A step the record's state does not allow; nothing was written and the
// text is for the user as it is.
class ActionRefused : public platform::PlatformError {
public:
    explicit ActionRefused(const QString &text) : PlatformError(platform::ErrorKind::PreconditionFailed, text) {}
};

// The Portuguese text of a failure: a refusal's own text, otherwise a text by
// the failure's kind. Never the service's own (often English) message.
QString failureText(const std::exception &failure);

// Writes the failure to the debug console under the action's name: the cause
// with secrets blanked, "cancelled" for a request this program called off.
void logFailure(const char *action, const std::exception &failure);

struct ActionOptions {
    // Names the action in the debug console ("saving the warehouse").
    const char *name = "an action";
    // A second press is refused while an action of the same gate (by default
    // its name) and key runs on the same screen: actions that must not
    // overlap share a gate; a key (a record id) lets other records' presses through.
    const char *gate = nullptr;
    QString key;
    // Opens the loading dialog with this title (may be empty) while the action runs.
    std::optional<QString> loadingDialog;
    // The screen's own busy state: true when the action starts, false when it
    // ends (only while the screen is still there).
    std::function<void(bool)> busy;
    // Runs once the action ended, however it ended, while the screen is there.
    std::function<void()> ended;
    // Put in front of the failure's text ("Não foi possível excluir o frete. ").
    // A refusal (ActionRefused) is told as it is, as a warning.
    QString failurePrefix;
    // The text for a failure in place of failureText().
    std::function<QString(const std::exception &)> describe;
    // Shows the failure's text, only while the screen is there; by default an
    // error toast over the screen's window (also once the screen is gone).
    std::function<void(const QString &)> showFailure;
};

// The screen's continuation is gone; the action ends without a word.
struct ActionDropped {};

// One running action, handed to its body.
class ActionRun {
public:
    ActionRun(QWidget *owner, ActionOptions options);
    ~ActionRun();
    ActionRun(const ActionRun &) = delete;
    ActionRun &operator=(const ActionRun &) = delete;

    // Awaits a step; the body goes on only while the screen is there.
    template <class T>
    QCoro::Task<T> operator()(QCoro::Task<T> step) {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(step);
            checkOwner();
        } else {
            T value = co_await std::move(step);
            checkOwner();
            co_return value;
        }
    }

    // Awaits a step whose failure is told as the action's, and goes on:
    // false when it failed. The body goes on also once the screen is gone
    // (check ownerAlive()), for what must follow the step whatever happens.
    QCoro::Task<bool> attempt(QCoro::Task<void> step);

    bool started() const { return m_started; }
    bool ownerAlive() const { return !m_owner.isNull(); }
    QWidget *owner() const { return m_owner; }
    // The window the feedback goes to; it may outlive the screen.
    QWidget *window() const { return m_window; }
    const char *name() const { return m_options.name; }

    // A later step's failures are told after this text instead.
    void setFailurePrefix(const QString &prefix) { m_options.failurePrefix = prefix; }

    void success(const QString &text) const;
    void warning(const QString &text) const;
    // Opens the loading dialog once the body's own checks passed (see
    // loadingDialog); the action closes it when it ends.
    design::LayerHandle showLoading(const QString &title = {});
    // Closes the loading dialog before the action ends (before it opens a
    // dialog of its own, say).
    void closeLoading();

    // Used by guardedAction.
    void fail(const std::exception &failure);
    void failUnknown();
    void dropped();

private:
    void checkOwner() const;
    void tell(const QString &text, bool refused);

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_window;
    ActionOptions m_options;
    QByteArray m_runningMark;
    design::LayerHandle m_loading;
    bool m_started = false;
};

// Runs a step nobody waits for (marking as seen, say): its failure changes
// nothing on screen and goes to the debug console under name.
QCoro::Task<void> runUnwatched(QCoro::Task<void> step, const char *name);

// Runs body(run) as the screen's action: see the top of this file. The body
// is kept alive (captures included) until it ends.
template <class Body>
QCoro::Task<void> guardedAction(QWidget *owner, ActionOptions options, Body body) {
    ActionRun run(owner, std::move(options));
    if (!run.started()) co_return;
    try {
        co_await body(run);
    } catch (const ActionDropped &) {
        run.dropped();
    } catch (const std::exception &e) {
        run.fail(e);
    } catch (...) {
        run.failUnknown();
    }
}

} // namespace app
