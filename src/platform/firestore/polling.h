#pragma once

// Internal to the Firestore client: live streams made by reading again at an
// interval. A read starts only after the previous one ended, so reads never
// overlap; cancelling stops the timer and silences a read still in flight.

#include "platform/errors.h"
#include "platform/settings/settings.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace platform::firestore::detail {

template <class T>
struct PollState {
    std::function<QCoro::Task<T>()> fetch;
    std::function<bool(const T &, const T &)> same;
    typename Stream<T>::DataFn onData;
    typename Stream<T>::ErrorFn onError;
    std::optional<T> last;
    std::optional<QString> lastError; // kind and message of the failure last delivered
    bool cancelled = false;
    bool running = false;
    int intervalMs = 1500;
    QTimer timer;
};

template <class T>
QCoro::Task<void> pollOnce(std::shared_ptr<PollState<T>> s) {
    if (s->cancelled || s->running) co_return;
    s->running = true;
    std::optional<T> value;
    std::optional<PlatformError> failure;
    try {
        value.emplace(co_await s->fetch());
    } catch (const NotFoundError &e) {
        failure.emplace(e);
    } catch (const PlatformError &e) {
        failure.emplace(e);
    } catch (const std::exception &e) {
        failure.emplace(ErrorKind::Internal, QString::fromUtf8(e.what()));
    }
    s->running = false;
    if (s->cancelled) co_return;
    if (value) {
        s->lastError.reset();
        if (!s->last || !s->same(*s->last, *value)) {
            s->last = value;
            s->onData(*value);
        }
    } else {
        // The same failure again (a document that stays deleted, a service that
        // stays down) is reported once; the first good read after it is delivered.
        const QString key = errorKindName(failure->kind()) + QLatin1Char('|') + failure->message();
        s->last.reset();
        if (s->lastError != key) {
            s->lastError = key;
            if (failure->kind() == ErrorKind::NotFound)
                s->onError(NotFoundError(failure->message(), failure->httpStatus()));
            else
                s->onError(*failure);
        }
    }
    if (!s->cancelled) s->timer.start(s->intervalMs);
}

template <class T>
Stream<T> pollingStream(std::function<QCoro::Task<T>()> fetch, std::function<bool(const T &, const T &)> same) {
    return Stream<T>([fetch, same](typename Stream<T>::DataFn onData, typename Stream<T>::ErrorFn onError) {
        auto s = std::make_shared<PollState<T>>();
        s->fetch = fetch;
        s->same = same;
        s->onData = std::move(onData);
        s->onError = std::move(onError);
        s->intervalMs = std::max(10, Settings::current().intValue(keys::streamPollMs, 1500));
        s->timer.setSingleShot(true);
        std::weak_ptr<PollState<T>> weak = s;
        QObject::connect(&s->timer, &QTimer::timeout, [weak] {
            if (auto locked = weak.lock()) pollOnce<T>(locked);
        });
        s->timer.start(0);
        return Subscription([s] {
            s->cancelled = true;
            s->timer.stop();
        });
    });
}

} // namespace platform::firestore::detail
