#pragma once

// Internal to the Firestore client: one bidirectional Listen call on threads
// of its own. A reader thread takes the service's responses, a writer thread
// sends the queued requests; both callbacks run on the reader thread and must
// only hand their data on (post it to the owner's thread). stop() cancels the
// call and joins the threads; no callback runs after it returns.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "google/firestore/v1/firestore.grpc.pb.h"

namespace platform::firestore::detail {

class ListenCall {
public:
    using Metadata = std::vector<std::pair<std::string, std::string>>;
    using ResponseFn = std::function<void(google::firestore::v1::ListenResponse)>;
    using EndFn = std::function<void(grpc::Status)>;

    ListenCall(std::shared_ptr<grpc::Channel> channel, Metadata metadata, ResponseFn onResponse, EndFn onEnd);
    ~ListenCall();
    ListenCall(const ListenCall &) = delete;
    ListenCall &operator=(const ListenCall &) = delete;

    // Queues a request; requests go out in the order given.
    void send(google::firestore::v1::ListenRequest request);
    void stop();

private:
    void read();
    void write();

    std::unique_ptr<google::firestore::v1::Firestore::Stub> m_stub;
    grpc::ClientContext m_context;
    std::unique_ptr<grpc::ClientReaderWriter<google::firestore::v1::ListenRequest, google::firestore::v1::ListenResponse>>
        m_stream;
    ResponseFn m_onResponse;
    EndFn m_onEnd;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<google::firestore::v1::ListenRequest> m_queue;
    bool m_open = false;    // the stream exists and the writer may use it
    bool m_closing = false; // reading ended or stop() was asked
    bool m_stopped = false;
    std::thread m_reader;
    std::thread m_writer;
};

} // namespace platform::firestore::detail
