#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace testing_support {

// A loopback port that passes bytes both ways to another, on the test's
// event loop; cut() drops every connection and refuses new ones until
// restore() listens again on the same port. Stands for a network path that
// goes away while the rest of a server still answers.
class TcpRelay : public QObject {
    Q_OBJECT
public:
    explicit TcpRelay(quint16 target, QObject *parent = nullptr);
    ~TcpRelay() override;

    quint16 port() const { return m_port; }
    void cut();
    bool restore();

private:
    void accept();

    quint16 m_target;
    quint16 m_port = 0;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace testing_support
