#pragma once

#include "platform/errors.h"

#include <QTimer>

#include <functional>
#include <optional>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// Ends a listen when it goes out of scope (or on cancel()). Move-only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription &&o) noexcept : m_cancel(std::exchange(o.m_cancel, {})) {}
    Subscription &operator=(Subscription &&o) noexcept {
        if (this != &o) {
            cancel();
            m_cancel = std::exchange(o.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(m_cancel, {})) c();
    }
    bool active() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// A live source of values (a document, a collection, a query). Nothing runs
// until listen(); each listen is independent and lives as long as its Subscription.
template <class T>
class Stream {
public:
    using DataFn = std::function<void(const T &)>;
    using ErrorFn = std::function<void(const PlatformError &)>;
    using StartFn = std::function<Subscription(DataFn, ErrorFn)>;

    Stream() = default;
    explicit Stream(StartFn start) : m_start(std::move(start)) {}

    Subscription listen(DataFn onData, ErrorFn onError = {}) const {
        if (!m_start) return {};
        if (!onError) onError = [](const PlatformError &) {};
        return m_start(std::move(onData), std::move(onError));
    }

    // A stream of f(value); a failure of f (a strict reader) becomes an error event.
    template <class F, class U = std::decay_t<std::invoke_result_t<F, const T &>>>
    Stream<U> map(F f) const {
        auto start = m_start;
        return Stream<U>([start, f](typename Stream<U>::DataFn onData, typename Stream<U>::ErrorFn onError) {
            if (!start) return Subscription();
            auto onT = [f, onData, onError](const T &value) {
                std::optional<U> mapped;
                try {
                    mapped.emplace(f(value));
                } catch (const PlatformError &e) {
                    onError(e);
                    return;
                } catch (const std::exception &e) {
                    onError(PlatformError(ErrorKind::Internal, QString::fromUtf8(e.what())));
                    return;
                }
                onData(*mapped);
            };
            return start(onT, onError);
        });
    }

    // A stream that delivers one value on the next turn of the event loop and never again.
    static Stream just(T value) {
        return Stream([value](DataFn onData, ErrorFn) {
            auto alive = std::make_shared<bool>(true);
            QTimer::singleShot(0, [alive, value, onData] {
                if (*alive) onData(value);
            });
            return Subscription([alive] { *alive = false; });
        });
    }

private:
    StartFn m_start;
};

} // namespace platform
