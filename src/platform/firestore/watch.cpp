#include "platform/firestore/watch.h"

#include "platform/firestore/live_status.h"
#include "platform/firestore/streamed_document.h"
#include "platform/http/json_text.h"
#include "platform/memory.h"
#include "platform/modules/module_loader.h"
#include "platform/settings/settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

namespace platform::firestore::detail {

using json = nlohmann::json;

static ConnectionPtr withoutWatch(const Connection &connection) {
    auto copy = std::make_shared<Connection>(connection);
    copy->watch.reset();
    return copy;
}

Watch::Watch(const Connection &connection, QObject *parent)
    : QObject(parent), m_connection(withoutWatch(connection)), m_state(m_connection) {
    s_all.push_back(this);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { open(this); });
    connect(&m_tokenTimer, &QTimer::timeout, this, [this] { compareToken(this); });
    m_release.setSingleShot(true);
    m_release.setInterval(std::chrono::seconds(1));
    connect(&m_release, &QTimer::timeout, this, [this] {
        m_releasedAt = m_documentsReceived;
        releaseFreedMemory();
    });
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_listeners.empty()) closeCall();
    });
    m_bridgeTimer.setSingleShot(true);
    connect(&m_bridgeTimer, &QTimer::timeout, this, [this] {
        if (!m_answered || !m_call) startBridging(m_dropReason);
    });
    // The call's threads must be gone before the application object is.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Watch::stop);
}

Watch::~Watch() {
    stop();
    for (auto &entry : m_listeners) settle(entry.second);
    LiveStatus::instance().report(this, QString());
    std::erase(s_all, this);
}

std::vector<Watch *> Watch::s_all;

void Watch::stopAll() {
    for (Watch *watch : std::vector<Watch *>(s_all)) watch->stop();
}

void Watch::settle(Listener &listener) {
    if (std::exchange(listener.waiting, false)) --s_waiting;
}

Watch &Watch::of(const ConnectionPtr &connection) {
    if (!connection->watch) connection->watch = std::make_shared<Watch>(*connection);
    return *connection->watch;
}

Watch::Endpoint Watch::endpointFor(const Connection &connection) {
    const Settings &settings = Settings::current();
    // A client of its own origin (the platform's emulator) listens on that origin's port.
    const bool own = !connection.baseUrl.isEmpty();
    const QUrl url(own ? connection.baseUrl : settings.value(keys::firestoreBaseUrl));
    Endpoint endpoint;
    endpoint.tls = url.scheme() == QLatin1String("https");
    QString host = url.host();
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']'); // IPv6
    const int samePort = url.port(endpoint.tls ? 443 : 80);
    const int port = own ? samePort : settings.intValue(keys::firestoreListenPort, samePort);
    endpoint.target = (host + QLatin1Char(':') + QString::number(port)).toStdString();
    return endpoint;
}

bool Watch::pollsForGood() const {
    return m_polling || Settings::current().value(keys::firestoreLiveMode) == QLatin1String("poll");
}

bool Watch::polling() const { return m_bridging || pollsForGood(); }

int Watch::listen(json target, QList<TargetOrder> order, SnapshotFn onSnapshot, ErrorFn onError,
                  FallbackFn fallback) {
    const int id = m_nextId++;
    Listener &listener = m_listeners[id];
    listener.onSnapshot = std::move(onSnapshot);
    listener.onError = std::move(onError);
    listener.fallback = std::move(fallback);
    if (m_stopped) return id; // shutting down: nothing is sent any more
    if (pollsForGood()) {
        // The fallback may call back into this watch; the listener is looked up again after it.
        Subscription polled = listener.fallback();
        if (const auto again = m_listeners.find(id); again != m_listeners.end()) again->second.polled = std::move(polled);
        return id;
    }
    const json request = m_state.add(id, std::move(target), std::move(order));
    m_idle.stop();
    if (m_bridging) {
        // Read at once; the stream takes over once it is back.
        listener.bridged = true;
        Subscription polled = listener.fallback();
        if (const auto again = m_listeners.find(id); again != m_listeners.end()) again->second.polled = std::move(polled);
    } else {
        listener.waiting = true;
        ++s_waiting;
    }
    if (m_call) send(request);
    else if (!m_opening && !m_retry.isActive()) open(this);
    // Otherwise the opening stream adds every target the state holds.
    return id;
}

void Watch::unlisten(int listenerId) {
    const auto it = m_listeners.find(listenerId);
    if (it == m_listeners.end()) return;
    Subscription polled = std::move(it->second.polled);
    settle(it->second);
    m_listeners.erase(it);
    polled.cancel();
    if (const auto request = m_state.remove(listenerId); request && m_call) send(*request);
    if (m_listeners.empty()) {
        if (m_call) m_idle.start(m_timing.idleClose);
        // Nobody is shown late data any more.
        if (m_bridging) stopBridging();
        m_bridgeTimer.stop();
    }
}

void Watch::stop() {
    m_stopped = true;
    m_retry.stop();
    m_idle.stop();
    m_bridgeTimer.stop();
    closeCall();
    for (auto &entry : m_listeners) entry.second.polled = {};
}

void Watch::checkToken() { compareToken(this); }

void Watch::closeCall() {
    ++m_generation; // anything the old call already posted is dropped
    m_tokenTimer.stop();
    if (m_call) {
        m_call->stop();
        m_call.reset();
    }
}

QCoro::Task<void> Watch::open(QPointer<Watch> self) {
    if (!self || self->m_stopped || self->m_call || self->m_opening || self->m_state.isEmpty()) co_return;
    if (!self->loadModule()) co_return;
    self->m_opening = true;
    QString token;
    if (self->m_connection->tokenSource) {
        try {
            token = co_await self->m_connection->tokenSource();
        } catch (const PlatformError &) {
            // Nobody signed in: the service decides what an anonymous listener may see.
        }
    }
    if (!self) co_return;
    self->m_opening = false;
    if (self->m_stopped || self->m_polling || self->m_call || self->m_state.isEmpty()) co_return;
    self->m_token = token;

    const Endpoint endpoint = self->m_endpoint.value_or(endpointFor(*self->m_connection));
    if (!self->m_channel || self->m_channelTarget != endpoint.target) {
        self->m_channel.reset(self->m_makeChannel(endpoint.target.c_str(), endpoint.tls));
        self->m_channelTarget = endpoint.target;
    }
    const std::string database = self->m_connection->databaseName().toStdString();
    listen::Metadata metadata{
        {"google-cloud-resource-prefix", database},
        {"x-goog-request-params", "database=" + QUrl::toPercentEncoding(QString::fromStdString(database)).toStdString()},
    };
    if (!token.isEmpty()) metadata.push_back({"authorization", "Bearer " + token.toStdString()});

    const quint64 generation = ++self->m_generation;
    self->m_answered = false;
    ++self->m_openings;
    Watch *watch = self.data(); // closeCall() joins the call's threads before this Watch can go
    const ConnectionPtr connection = self->m_connection;
    self->m_call = self->m_channel->open(
        std::move(metadata),
        [watch, generation, connection](std::string text, const listen::DocumentView *document) {
            // Parsed and decoded here, on the call's thread, so the UI thread
            // only files the result: a first snapshot of thousands of
            // documents would otherwise hold it for seconds.
            // Depth-checked like every reply: the walks over it recurse.
            auto response = std::make_shared<Received>();
            response->json = platform::parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
            if (response->json.is_discarded()) {
                qWarning() << "firestore: a live stream response is not JSON or nests too deep";
            } else if (document) {
                try {
                    response->document = decodeStreamed(*connection, *document);
                } catch (const PlatformError &e) {
                    response->unreadable = e.message();
                }
            } else {
                response->document = WatchState::decodeChange(*connection, response->json);
            }
            QMetaObject::invokeMethod(
                watch, [watch, generation, response] { watch->received(generation, *response); }, Qt::QueuedConnection);
        },
        [watch, generation](int code, std::string text) {
            const QString message = QString::fromStdString(text);
            QMetaObject::invokeMethod(
                watch, [watch, generation, code, message] { watch->ended(generation, code, message); },
                Qt::QueuedConnection);
        });
    for (const json &request : self->m_state.restart()) self->send(request);
    self->m_tokenTimer.start(self->m_timing.tokenCheck);
}

QCoro::Task<void> Watch::compareToken(QPointer<Watch> self) {
    if (!self || !self->m_call || !self->m_connection->tokenSource) co_return;
    QString token;
    try {
        token = co_await self->m_connection->tokenSource();
    } catch (const PlatformError &) {
        co_return;
    }
    if (!self || !self->m_call || token == self->m_token) co_return;
    // Metadata is fixed for a call's life: a new token needs a new call,
    // which picks up every target where it stood.
    self->closeCall();
    open(self);
}

bool Watch::loadModule() {
    if (m_makeChannel) return true;
    QString error;
    m_makeChannel = reinterpret_cast<listen::ChannelFactory>(modules::entry(m_module, listen::kEntry, &error));
    if (m_makeChannel) return true;
    fallBackToPolling(QStringLiteral("the module %1 cannot be loaded: %2").arg(m_module, error));
    return false;
}

void Watch::send(const json &request) {
    std::string error;
    if (m_call->send(request.dump(), &error)) return;
    // Only an added target can be refused (a reference the service cannot take
    // either): its listener reads at an interval instead, and polling reports it.
    const auto added = request.find("addTarget");
    const int id = added == request.end() ? 0 : added->value("targetId", 0);
    qWarning().noquote() << "firestore: the live stream cannot take target" << id << "(" + QString::fromStdString(error)
                                + "); it is read again at an interval instead";
    m_state.remove(id);
    pollInstead(id);
}

void Watch::pollInstead(int id) {
    const auto it = m_listeners.find(id);
    if (it == m_listeners.end()) return;
    settle(it->second);
    it->second.bridged = false;
    if (m_stopped) return;
    const FallbackFn fallback = it->second.fallback;
    // The fallback may call back into this watch; the listener is looked up again after it.
    Subscription polled = fallback();
    if (const auto again = m_listeners.find(id); again != m_listeners.end()) again->second.polled = std::move(polled);
}

void Watch::received(quint64 generation, const Received &received) {
    const json &response = received.json;
    if (generation != m_generation || !m_call) return;
    if (!m_answered) {
        m_answered = true;
        m_everAnswered = true;
        m_lastRefusal.clear();
        m_retryDelay = std::chrono::milliseconds(0);
        m_bridgeTimer.stop();
        if (m_bridging) stopBridging();
    }
    if (response.contains("documentChange")) {
        ++m_documentsReceived;
        // Restarted by each document of the burst, so it runs once the burst is over.
        constexpr qint64 kManyDocuments = 500;
        if (m_documentsReceived - m_releasedAt >= kManyDocuments) m_release.start();
    }
    WatchOutcome outcome;
    try {
        if (!received.unreadable.isEmpty()) throw DecodeError(received.unreadable);
        outcome = m_state.handle(response, received.document ? &*received.document : nullptr);
    } catch (const PlatformError &e) {
        // Nothing of it was applied, and the stream goes on.
        qWarning().noquote() << "firestore: a live stream response could not be read and is left out:" << e.message();
        return;
    }
    for (const json &request : outcome.requests) send(request);
    for (const TargetFailure &failure : outcome.failures) {
        const auto it = m_listeners.find(failure.targetId);
        if (it == m_listeners.end()) continue;
        const ErrorFn onError = it->second.onError;
        settle(it->second);
        m_listeners.erase(it);
        onError(failure.error);
    }
    for (const TargetSnapshot &snapshot : outcome.snapshots) {
        const auto it = m_listeners.find(snapshot.targetId);
        if (it == m_listeners.end()) continue;
        settle(it->second);
        const SnapshotFn onSnapshot = it->second.onSnapshot; // it may end its own listen
        onSnapshot(snapshot.documents);
    }
}

void Watch::ended(quint64 generation, int code, QString message) {
    if (generation != m_generation) return;
    const bool answered = m_answered;
    closeCall();
    // The next call connects afresh instead of waiting out the channel's own reconnection pause.
    m_channel.reset();
    if (m_stopped) return;
    const bool refused = code == listen::PermissionDenied || code == listen::Unauthenticated;
    if (m_state.isEmpty()) return;
    if (!refused) {
        m_dropReason = QStringLiteral("%1 %2").arg(code).arg(message);
        // Never opened: nothing is live yet, so read at once; a drop gets a
        // while to come back before the lists read at an interval.
        if (!m_everAnswered) startBridging(m_dropReason);
        else if (!m_bridging && !m_bridgeTimer.isActive()) m_bridgeTimer.start(m_timing.bridgeAfter);
    }
    if (refused) {
        if (code == listen::Unauthenticated && answered) {
            // Most likely an expired token: a new call fetches a fresh one.
            open(this);
            return;
        }
        // Every listener hears of a refusal once; the stream keeps trying, as polling would.
        const QString key = QString::number(code) + QLatin1Char('|') + message;
        if (key != m_lastRefusal) {
            m_lastRefusal = key;
            const PlatformError error = errorFromStatus(code, message);
            QList<int> ids;
            for (auto &entry : m_listeners) ids.append(entry.first);
            // A listener may end others while it hears: those are not called any more.
            for (const int id : ids) {
                const auto it = m_listeners.find(id);
                if (it == m_listeners.end()) continue;
                settle(it->second);
                const ErrorFn onError = it->second.onError;
                onError(error);
            }
        }
    }
    using std::chrono::milliseconds;
    m_retryDelay = m_retryDelay.count() == 0 ? m_timing.firstRetry : std::min(m_retryDelay * 2, m_timing.maxRetry);
    // Some spread, so clients dropped together do not come back together.
    const auto spread = milliseconds(QRandomGenerator::global()->bounded(int(m_retryDelay.count() / 4) + 1));
    qDebug().noquote() << "firestore: live stream ended (" << code << message << "), again in"
                       << (m_retryDelay + spread).count() << "ms";
    m_retry.start(m_retryDelay + spread);
}

void Watch::startBridging(const QString &why) {
    if (m_bridging || m_stopped || m_listeners.empty()) return;
    m_bridging = true;
    qInfo().noquote() << (m_everAnswered ? "firestore: the live stream is away (" : "firestore: the live stream cannot be opened (")
                             + why + "); live data is read again every"
                      << Settings::current().intValue(keys::streamPollMs, 1500) << "ms until it answers";
    QList<int> ids;
    for (const auto &entry : m_listeners)
        if (!entry.second.polled.active()) ids.append(entry.first);
    for (const int id : ids) {
        const auto it = m_listeners.find(id);
        if (it == m_listeners.end()) continue;
        settle(it->second);
        it->second.bridged = true;
        const FallbackFn fallback = it->second.fallback;
        Subscription polled = fallback();
        if (const auto again = m_listeners.find(id); again != m_listeners.end()) again->second.polled = std::move(polled);
    }
    LiveStatus::instance().report(this, LiveStatus::streamDownText());
}

void Watch::stopBridging() {
    m_bridging = false;
    qInfo().noquote() << "firestore: the live stream is back";
    for (auto &entry : m_listeners) {
        if (!std::exchange(entry.second.bridged, false)) continue;
        Subscription polled = std::move(entry.second.polled);
        polled.cancel();
    }
    LiveStatus::instance().report(this, QString());
}

void Watch::fallBackToPolling(const QString &why) {
    m_polling = true;
    m_bridging = false;
    m_bridgeTimer.stop();
    LiveStatus::instance().report(this, QString());
    qInfo().noquote() << "firestore: the live stream cannot be opened (" + why + "); live data is read again every"
                      << Settings::current().intValue(keys::streamPollMs, 1500) << "ms instead";
    m_state = WatchState(m_connection);
    QList<int> ids;
    for (const auto &entry : m_listeners) ids.append(entry.first);
    for (const int id : ids) pollInstead(id);
}

} // namespace platform::firestore::detail
