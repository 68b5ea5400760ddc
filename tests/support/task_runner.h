#pragma once

#include <QCoroTask>
#include <QtGlobal>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testing_support {

// How many times longer than on an idle machine this tree's waits may take:
// a sanitized build, or one on a busy or two-core machine, runs several
// times slower. Every wait's limit is multiplied by it, so a limit is
// written once for an idle machine. The tree sets DROVANA_TEST_TIME_SCALE
// in the tests' environment; a wait that holds returns at once, so a large
// scale costs nothing on a fast machine.
inline double timeScale() {
    static const double scale = [] {
        bool ok = false;
        const double v = qEnvironmentVariable("DROVANA_TEST_TIME_SCALE").toDouble(&ok);
        return ok && v >= 1 ? v : 1.0;
    }();
    return scale;
}

inline std::chrono::milliseconds scaled(std::chrono::milliseconds limit) {
    return std::chrono::milliseconds(qint64(double(limit.count()) * timeScale()));
}

// Runs a task on the event loop until it ends, rethrowing its failure.
// QCoro::waitFor hangs for ever on a task that throws, so tests use this.
namespace detail {
template <class T>
struct TaskState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};
struct VoidTag {};

template <class T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state) {
    try {
        state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop) state->loop->quit();
}

inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::shared_ptr<TaskState<VoidTag>> state) {
    try {
        co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop) state->loop->quit();
}

template <class S>
void waitFor(const std::shared_ptr<S> &state, std::chrono::milliseconds timeout) {
    if (state->done) return;
    QEventLoop loop;
    state->loop = &loop;
    QTimer::singleShot(scaled(timeout), &loop, &QEventLoop::quit);
    loop.exec();
    state->loop = nullptr;
    if (!state->done) throw std::runtime_error("task did not finish in time");
}
} // namespace detail

template <class T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto state = std::make_shared<detail::TaskState<T>>();
    auto driver = detail::drive<T>(std::move(task), state);
    detail::waitFor(state, timeout);
    if (state->error) std::rethrow_exception(state->error);
    return std::move(*state->value);
}

inline void runTask(QCoro::Task<void> task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto state = std::make_shared<detail::TaskState<detail::VoidTag>>();
    auto driver = detail::driveVoid(std::move(task), state);
    detail::waitFor(state, timeout);
    if (state->error) std::rethrow_exception(state->error);
}

// Runs the event loop until pred() holds or the timeout passes; returns
// whether it held. Not pred() again after the loop: work the loop started
// after the state was reached (a poll's next read) must not undo the answer.
template <class Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (pred()) return true;
    bool met = false;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!met && pred()) {
            met = true;
            loop.quit();
        }
    });
    poll.start(5);
    QTimer::singleShot(scaled(timeout), &loop, &QEventLoop::quit);
    loop.exec();
    return met;
}

} // namespace testing_support
