#pragma once

// The platform's own Firestore emulator (a Java program), started on a free
// loopback port for the tests that compare our client's behaviour against it.

#include <QProcess>
#include <QString>
#include <memory>

namespace testing_support {

class FirestoreEmulator {
public:
    // The emulator's jar: $DROVANA_FIRESTORE_EMULATOR_JAR, else where the
    // Debian package google-cloud-cli-firestore-emulator puts it; empty when absent
    // (or when there is no java to run it).
    static QString jarPath();

    // One emulator per test program, started on first use and stopped at exit.
    // Null (with the reason in *why) when it cannot run here.
    static FirestoreEmulator *shared(QString *why);

    ~FirestoreEmulator();
    QString baseUrl() const; // http://127.0.0.1:<port>
    QString projectId() const { return QStringLiteral("drovana-emulator"); }
    // Deletes every document of the project.
    bool reset();

private:
    FirestoreEmulator() = default;
    bool start(QString *why);

    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace testing_support
