#pragma once

// Internal to the Firestore client: the one Listen stream of a client and
// the listeners it serves, one target each. Lives on the UI thread; every
// snapshot and failure reaches its listener there. The stream opens with the
// first listener, resumes each target from its token after a drop (waiting
// longer after each failed attempt, up to a few seconds, so a server that
// comes back is found soon), starts again when the ID token changes and
// closes a while after the last listener left. While it cannot be opened (at
// the start, or for a while after a drop) every listener reads again at an
// interval as well, until the stream answers again; LiveStatus says the data
// may be late meanwhile. Without the Listen module (listen_transport.h) every
// listener, present and future, only reads at an interval, which the debug
// console is told once.

#include "platform/errors.h"
#include "platform/firestore/connection.h"
#include "platform/firestore/listen_transport.h"
#include "platform/firestore/watch_state.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace platform::firestore::detail {

class Watch : public QObject {
    Q_OBJECT
public:
    using SnapshotFn = std::function<void(const QList<Document> &)>;
    using ErrorFn = std::function<void(const PlatformError &)>;
    // Starts reading the listener's data at an interval.
    using FallbackFn = std::function<Subscription()>;

    // Where the stream goes: "host:port" and whether it is TLS.
    struct Endpoint {
        std::string target;
        bool tls = false;
    };
    struct Timing {
        std::chrono::milliseconds firstRetry{1000};
        std::chrono::milliseconds maxRetry{8000};
        std::chrono::milliseconds tokenCheck{60000};
        std::chrono::milliseconds idleClose{30000};
        // How long a dropped stream may stay away before its listeners read at an interval too.
        std::chrono::milliseconds bridgeAfter{10000};
    };

    explicit Watch(const Connection &connection, QObject *parent = nullptr);
    ~Watch() override;

    // The Watch of a client, made on first use.
    static Watch &of(const ConnectionPtr &connection);
    // Where a client listens: the host of its REST origin (firestore.baseUrl
    // unless it has its own), on firestore.listenPort when that is set and
    // the origin is the settings' one; TLS for https.
    static Endpoint endpointFor(const Connection &connection);

    // True while listeners are served by reading at an interval: the settings
    // ask for it, the module is missing, or the stream is away for now.
    bool polling() const;
    // True when no listener will ever be served by the stream.
    bool pollsForGood() const;
    // A new listener of target; fallback starts its polling when the stream cannot serve it.
    int listen(nlohmann::json target, QList<TargetOrder> order, SnapshotFn onSnapshot, ErrorFn onError, FallbackFn fallback);
    void unlisten(int listenerId);

    // Ends the stream for good: cancels the call and joins its threads, and
    // ends the polling of listeners it handed over.
    void stop();
    // Stops every client's stream in the process (the program's shutdown).
    static void stopAll();
    // The ID token may have changed: the stream starts again with the new one.
    void checkToken();

    // Tests: where to connect (default: the settings at each opening) and how fast to retry.
    void setEndpoint(Endpoint endpoint) { m_endpoint = std::move(endpoint); }
    void setTiming(Timing timing) { m_timing = timing; }
    // Tests: the module that holds the call (default: listen::kModule), read at the first opening.
    void setModule(QString name) { m_module = std::move(name); }
    bool isOpen() const { return bool(m_call); }
    int openings() const { return m_openings; }
    // Documents the service has sent (the reads it bills), for diagnostics and benchmarks.
    qint64 documentsReceived() const { return m_documentsReceived; }
    // Listeners of every client still waiting for their target's first answer
    // (a snapshot or a failure), so tests can wait for the answers as they do for HTTP replies.
    static int listenersWaiting() { return s_waiting; }

private:
    struct Listener {
        SnapshotFn onSnapshot;
        ErrorFn onError;
        FallbackFn fallback;
        Subscription polled;
        bool bridged = false; // polled only until the stream is back
        bool waiting = false; // counted in s_waiting
    };
    static void settle(Listener &listener);
    static std::vector<Watch *> s_all;
    // Hands one listener over to polling, if it is still there.
    void pollInstead(int id);

    static QCoro::Task<void> open(QPointer<Watch> self);
    static QCoro::Task<void> compareToken(QPointer<Watch> self);
    void closeCall();
    void scheduleOpen();
    bool loadModule();
    void send(const nlohmann::json &request);
    // A response as the call's thread hands it over.
    struct Received {
        nlohmann::json json;
        std::optional<Document> document; // a documentChange's, decoded
        QString unreadable;               // why its document could not be decoded
    };
    void received(quint64 generation, const Received &received);
    void ended(quint64 generation, int code, QString message);
    void fallBackToPolling(const QString &why);
    // The stream is away: every listener reads at an interval too, until it answers.
    void startBridging(const QString &why);
    void stopBridging();

    ConnectionPtr m_connection; // a copy of the client's, without this Watch
    WatchState m_state;
    std::map<int, Listener> m_listeners;
    int m_nextId = 1;

    QString m_module = QString::fromLatin1(listen::kModule);
    listen::ChannelFactory m_makeChannel = nullptr;
    std::unique_ptr<listen::Channel> m_channel;
    std::string m_channelTarget;
    std::unique_ptr<listen::Call> m_call;
    quint64 m_generation = 0;
    QString m_token;
    QString m_lastRefusal; // the refusal of the stream last reported to the listeners
    bool m_opening = false;
    bool m_stopped = false;
    bool m_polling = false;  // for good
    bool m_bridging = false; // for now
    bool m_everAnswered = false; // some stream of this client got a response
    bool m_answered = false;     // the current stream got a response
    int m_openings = 0;
    qint64 m_documentsReceived = 0;
    std::chrono::milliseconds m_retryDelay{0};
    std::optional<Endpoint> m_endpoint;
    Timing m_timing;
    QTimer m_retry;
    QTimer m_tokenTimer;
    QTimer m_idle;
    QTimer m_bridgeTimer;
    // Once a burst of many documents is over, what decoding them freed goes back to the system.
    QTimer m_release;
    qint64 m_releasedAt = 0;
    QString m_dropReason; // why the stream is away
    static inline int s_waiting = 0;
};

} // namespace platform::firestore::detail
