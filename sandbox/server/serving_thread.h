#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

namespace sandbox {

// The thread the sandbox serves on, with its own event loop, so a slow query
// or a large body never holds up the thread that started it (in the program,
// the window's). Objects made inside run() belong to this thread and must be
// destroyed inside run() as well.
class ServingThread {
public:
    ServingThread();
    ~ServingThread(); // stop()
    ServingThread(const ServingThread &) = delete;
    ServingThread &operator=(const ServingThread &) = delete;

    void start();
    // Ends the thread's event loop and waits for it; run() nothing after.
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }

    // Runs f on the thread and waits for it to return; on the thread itself
    // it simply calls f. Exceptions do not cross: f must catch its own.
    void run(const std::function<void()> &f);
    // Queues f on the thread and returns; it runs after what is queued
    // already and before anything queued later. stop() drops what has not
    // run yet: a blocking run() first waits for it.
    void post(std::function<void()> f);
    bool isCurrent() const { return QThread::currentThread() == &m_thread; }

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives on m_thread; carries the calls
};

} // namespace sandbox
