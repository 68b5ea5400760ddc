#pragma once

// One Listen call of the module (platform/firestore/listen_transport.h has
// the threading contract): requests are converted from their JSON here and
// responses to theirs, a changed document's fields walked into the caller's
// sink, so the program sees no protobuf type.

#include "platform/firestore/listen_transport.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <grpcpp/grpcpp.h>

#include "google/firestore/v1/firestore.grpc.pb.h"

namespace listen_module {

namespace listen = platform::firestore::listen;

class ListenCall final : public listen::Call {
public:
    ListenCall(std::shared_ptr<grpc::Channel> channel, listen::Metadata metadata, listen::ResponseFn onResponse,
               listen::EndFn onEnd);
    ~ListenCall() override;
    ListenCall(const ListenCall &) = delete;
    ListenCall &operator=(const ListenCall &) = delete;

    bool send(const std::string &request, std::string *error) override;
    void stop() override;

private:
    void read();
    void write();

    std::unique_ptr<google::firestore::v1::Firestore::Stub> m_stub;
    grpc::ClientContext m_context;
    std::unique_ptr<grpc::ClientReaderWriter<google::firestore::v1::ListenRequest, google::firestore::v1::ListenResponse>>
        m_stream;
    listen::ResponseFn m_onResponse;
    listen::EndFn m_onEnd;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<google::firestore::v1::ListenRequest> m_queue;
    bool m_closing = false; // reading ended or stop() was asked
    bool m_stopped = false;
    std::thread m_reader;
    std::thread m_writer;
};

} // namespace listen_module
