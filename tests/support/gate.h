#pragma once

#include <QObject>

namespace testing_support {

// Something a test coroutine waits on until the test opens it. Its signal is
// public on purpose: Qt's own notify signals (objectNameChanged and the like)
// end in a private tag that Qt passes as a null pointer, and QCoro's signal
// awaiter binds a reference to it, which UBSan reports.
class Gate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

} // namespace testing_support
