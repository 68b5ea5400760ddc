/*
 * Runs calls on a dedicated Qt thread through a context object that lives there. run() blocks
 * until the call is done and post() only queues it; both call f directly when the thread is not
 * running.
 */
#include "sandbox/server/serving_thread.h"

#include <QMetaObject>

namespace sandbox {

ServingThread::ServingThread() { m_thread.setObjectName(QStringLiteral("sandbox")); }

ServingThread::~ServingThread() { stop(); }

void ServingThread::start() {
    if (m_thread.isRunning()) return;
    m_context = std::make_unique<QObject>();
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

void ServingThread::stop() {
    if (!m_thread.isRunning()) return;
    m_thread.quit();
    m_thread.wait();
    // The context has no more events to carry; it may go from here.
    m_context.reset();
}

void ServingThread::run(const std::function<void()> &f) {
    // On the thread itself, a blocking queued call would wait on its own event loop forever, so f
    // is called directly.
    if (!m_thread.isRunning() || isCurrent()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(m_context.get(), f, Qt::BlockingQueuedConnection);
}

void ServingThread::post(std::function<void()> f) {
    if (!m_thread.isRunning()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(m_context.get(), std::move(f), Qt::QueuedConnection);
}

} // namespace sandbox
