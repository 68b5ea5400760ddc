#include "listen_call.h"

#include <google/protobuf/util/json_util.h>

namespace listen_module {

namespace v1 = google::firestore::v1;
using google::protobuf::util::JsonStringToMessage;
using google::protobuf::util::MessageToJsonString;

ListenCall::ListenCall(std::shared_ptr<grpc::Channel> channel, listen::Metadata metadata, listen::ResponseFn onResponse,
                       listen::EndFn onEnd)
    : m_stub(v1::Firestore::NewStub(std::move(channel))), m_onResponse(std::move(onResponse)), m_onEnd(std::move(onEnd)) {
    for (const auto &[key, value] : metadata) m_context.AddMetadata(key, value);
    m_reader = std::thread([this] { read(); });
}

ListenCall::~ListenCall() { stop(); }

bool ListenCall::send(const std::string &json, std::string *error) {
    // Converted on the caller's thread, so a request that is no ListenRequest is refused to its sender.
    v1::ListenRequest request;
    if (const auto status = JsonStringToMessage(json, &request); !status.ok()) {
        if (error) *error = status.ToString();
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_closing) return true;
    m_queue.push_back(std::move(request));
    m_wake.notify_all();
    return true;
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
    m_writer = std::thread([this] { write(); });
    v1::ListenResponse response;
    std::string json;
    std::string unreadable;
    while (m_stream->Read(&response)) {
        json.clear();
        if (const auto status = MessageToJsonString(response, &json); !status.ok()) {
            // A response left out would leave the targets' state wrong: the call ends instead.
            unreadable = "a response could not be converted: " + status.ToString();
            m_context.TryCancel();
            break;
        }
        m_onResponse(std::move(json));
        response.Clear();
    }
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_wake.notify_all();
    }
    m_writer.join();
    const grpc::Status status = m_stream->Finish();
    bool stopped = false;
    {
        std::lock_guard lock(m_mutex);
        stopped = m_stopped;
    }
    if (stopped) return;
    if (!unreadable.empty()) m_onEnd(listen::Internal, unreadable);
    else m_onEnd(int(status.error_code()), status.error_message());
}

void ListenCall::write() {
    for (;;) {
        v1::ListenRequest request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_closing) return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A failed write means the stream broke; the reader sees the end.
        if (!m_stream->Write(request)) return;
    }
}

} // namespace listen_module
