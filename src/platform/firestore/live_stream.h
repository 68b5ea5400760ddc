#pragma once

// Internal to the Firestore client: a Stream served by the client's Listen
// stream, or by polling when the settings ask for it or the stream cannot
// be opened.

#include "platform/firestore/polling.h"
#include "platform/firestore/watch.h"

#include <functional>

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
        if (!watch.pollsForGood()) {
            try {
                wanted = source.target();
            } catch (const PlatformError &) {
            }
        }
        if (!wanted) return polled.listen(std::move(onData), std::move(onError));
        auto fromSnapshot = source.fromSnapshot;
        auto deliver = [fromSnapshot, onData, onError](const QList<Document> &docs) {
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
            onData(*value);
        };
        const int id = watch.listen(std::move(wanted->target), std::move(wanted->order), deliver, onError,
                                    [polled, onData, onError] { return polled.listen(onData, onError); });
        QPointer<Watch> guard(&watch);
        return Subscription([guard, id] {
            if (guard) guard->unlisten(id);
        });
    });
}

} // namespace platform::firestore::detail
