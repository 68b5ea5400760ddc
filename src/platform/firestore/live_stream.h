#pragma once

// Internal to the Firestore client: a Stream served by the client's Listen
// stream, or by polling when the settings ask for it or the stream cannot
// be opened.

#include "platform/firestore/polling.h"
#include "platform/firestore/watch.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace platform::firestore::detail {

// What a listen watches: the target to add (a Target's JSON) and how its documents are ordered.
struct TargetSpec {
    nlohmann::json target;
    QList<TargetOrder> order;
};

template <class T>
struct LiveSource {
    ConnectionPtr connection;
    // Throws (an unusable reference) to leave the stream to polling, which reports the failure.
    std::function<TargetSpec()> target;
    std::function<QCoro::Task<T>()> fetch;
    std::function<bool(const T &, const T &)> same;
    // A snapshot's value; throws the failure to report (a missing document).
    std::function<T(const QList<Document> &)> fromSnapshot;
};

template <class T>
Stream<T> liveStream(LiveSource<T> source) {
    return Stream<T>([source](typename Stream<T>::DataFn onData, typename Stream<T>::ErrorFn onError) {
        Stream<T> polled = pollingStream<T>(source.fetch, source.same);
        // A reference without a client fails its first read, as polling reports it.
        if (!source.connection) return polled.listen(std::move(onData), std::move(onError));
        Watch &watch = Watch::of(source.connection);
        std::optional<TargetSpec> wanted;
        if (watch.pollsForGood()) {
            // Polled all along, but through the Watch, so the shutdown stops it too.
            wanted.emplace();
        } else {
            try {
                wanted = source.target();
            } catch (const PlatformError &) {
            }
        }
        if (!wanted) return polled.listen(std::move(onData), std::move(onError));
        auto fromSnapshot = source.fromSnapshot;
        auto delivered = std::make_shared<bool>(false);
        auto deliver = [fromSnapshot, onData, onError, delivered](const QList<Document> &docs) {
            std::optional<T> value;
            try {
                value.emplace(fromSnapshot(docs));
            } catch (const NotFoundError &e) {
                onError(e);
                return;
            } catch (const PlatformError &e) {
                onError(e);
                return;
            }
            *delivered = true;
            onData(*value);
        };
        QPointer<Watch> guard(&watch);
        auto fallback = [polled, onData, onError, delivered, guard] {
            auto read = [onData, delivered](const T &value) {
                *delivered = true;
                onData(value);
            };
            auto failed = [onError, delivered, guard](const PlatformError &e) {
                // While the stream is away, what a list already shows stays when
                // the service cannot be reached either: the screen says it may be late.
                const bool unreachable = e.kind() == ErrorKind::Network || e.kind() == ErrorKind::Unavailable;
                if (unreachable && *delivered && guard && guard->polling() && !guard->pollsForGood()) return;
                onError(e);
            };
            return polled.listen(read, failed);
        };
        const int id = watch.listen(std::move(wanted->target), std::move(wanted->order), deliver, onError, fallback);
        return Subscription([guard, id] {
            if (guard) guard->unlisten(id);
        });
    });
}

} // namespace platform::firestore::detail
