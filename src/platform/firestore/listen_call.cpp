/*
 * Runs one Listen call on two threads. The constructor starts a reader thread, which opens the
 * stream, starts a writer thread that drains the request queue, and then hands each response to
 * onResponse until the stream ends. m_mutex guards the queue and the flags. m_closing wakes the
 * writer and makes it exit, and m_stopped keeps onEnd from running once stop() has been asked.
 */
#include "platform/firestore/listen_call.h"

namespace platform::firestore::detail {

namespace v1 = google::firestore::v1;

ListenCall::ListenCall(std::shared_ptr<grpc::Channel> channel, Metadata metadata, ResponseFn onResponse, EndFn onEnd)
    : m_stub(v1::Firestore::NewStub(std::move(channel))), m_onResponse(std::move(onResponse)), m_onEnd(std::move(onEnd)) {
    // Metadata is added before the reader thread starts the call, because the context must hold it
    // when Listen is invoked.
    for (const auto &[key, value] : metadata) m_context.AddMetadata(key, value);
    m_reader = std::thread([this] { read(); });
}

ListenCall::~ListenCall() { stop(); }

void ListenCall::send(v1::ListenRequest request) {
    std::lock_guard lock(m_mutex);
    if (m_closing) return;
    m_queue.push_back(std::move(request));
    m_wake.notify_all();
}

void ListenCall::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        m_stopped = true;
        m_closing = true;
        m_wake.notify_all();
    }
    // Cancelling before the call started cancels it as soon as it starts.
    m_context.TryCancel();
    if (m_reader.joinable()) m_reader.join();
}

void ListenCall::read() {
    m_stream = m_stub->Listen(&m_context);
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_writer = std::thread([this] { write(); });
    v1::ListenResponse response;
    while (m_stream->Read(&response)) {
        m_onResponse(std::move(response));
        // Clearing the moved-from message makes it reusable for the next Read.
        response.Clear();
    }
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_wake.notify_all();
    }
    // The writer is joined before Finish, so no Write is in flight when the stream is finished.
    m_writer.join();
    const grpc::Status status = m_stream->Finish();
    bool stopped = false;
    {
        std::lock_guard lock(m_mutex);
        stopped = m_stopped;
    }
    if (!stopped) m_onEnd(status);
}

void ListenCall::write() {
    for (;;) {
        v1::ListenRequest request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            // Once closing, any requests still queued are dropped unsent.
            if (m_closing) return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A failed write means the stream broke; the reader sees the end.
        if (!m_stream->Write(request)) return;
    }
}

} // namespace platform::firestore::detail
