/*
 * Listens on a loopback port and, for each accepted connection, opens a matching one to the target
 * port and copies bytes both ways; a disconnect on either side disconnects the other. The relay
 * parents both sockets and tracks them, so cut() can abort them all.
 */
#include "tcp_relay.h"

namespace testing_support {

TcpRelay::TcpRelay(quint16 target, QObject *parent) : QObject(parent), m_target(target) {
    connect(&m_server, &QTcpServer::newConnection, this, &TcpRelay::accept);
    m_server.listen(QHostAddress::LocalHost);
    // Kept so that restore() listens again on the same port.
    m_port = m_server.serverPort();
}

TcpRelay::~TcpRelay() { cut(); }

void TcpRelay::accept() {
    while (QTcpSocket *in = m_server.nextPendingConnection()) {
        auto *out = new QTcpSocket(this);
        in->setParent(this);
        m_sockets << in << out;
        const auto pipe = [](QTcpSocket *from, QTcpSocket *to) {
            connect(from, &QTcpSocket::readyRead, to, [from, to] {
                // Bytes that arrive before the outgoing side connects stay in the incoming buffer
                // until the connected handler sends them.
                if (to->state() == QAbstractSocket::ConnectedState) to->write(from->readAll());
            });
            connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
        };
        pipe(in, out);
        pipe(out, in);
        // What the client sent before the far side answered goes once it does.
        connect(out, &QTcpSocket::connected, in, [in, out] { out->write(in->readAll()); });
        out->connectToHost(QHostAddress::LocalHost, m_target);
    }
}

void TcpRelay::cut() {
    m_server.close();
    // QPointer turns null once a socket is destroyed, so sockets already gone are skipped.
    for (const QPointer<QTcpSocket> &s : std::as_const(m_sockets))
        if (s) {
            s->abort();
            s->deleteLater();
        }
    m_sockets.clear();
}

// Already listening counts as success; otherwise listening fails if the port was taken meanwhile.
bool TcpRelay::restore() { return m_server.isListening() || m_server.listen(QHostAddress::LocalHost, m_port); }

} // namespace testing_support
