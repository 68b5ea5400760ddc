// The module's entry: channels whose calls are ListenCalls.

#include "listen_call.h"

#include <type_traits>

#if defined(_WIN32)
#define DROVANA_LISTEN_EXPORT __declspec(dllexport)
#else
#define DROVANA_LISTEN_EXPORT __attribute__((visibility("default")))
#endif

namespace listen_module {

namespace {

class GrpcChannel final : public listen::Channel {
public:
    // tls picks SSL credentials with default options, otherwise an unencrypted channel; gRPC
    // connects lazily, not here.
    GrpcChannel(const std::string &target, bool tls)
        : m_channel(grpc::CreateChannel(target, tls ? grpc::SslCredentials(grpc::SslCredentialsOptions())
                                                    : grpc::InsecureChannelCredentials())) {}

    std::unique_ptr<listen::Call> open(listen::Metadata metadata, listen::ResponseFn onResponse,
                                       listen::EndFn onEnd) override {
        // Every call opened here shares this one channel; each ListenCall holds its own shared
        // pointer, so the channel lives as long as any call or this object.
        return std::make_unique<ListenCall>(m_channel, std::move(metadata), std::move(onResponse), std::move(onEnd));
    }

private:
    std::shared_ptr<grpc::Channel> m_channel;
};

} // namespace

} // namespace listen_module

// Its name is platform::firestore::listen::kEntry.
extern "C" DROVANA_LISTEN_EXPORT platform::firestore::listen::Channel *drovana_listen_channel_2(const char *target,
                                                                                               bool tls) {
    // Returns a heap channel that the caller owns; target is converted to a string during this
    // call only.
    return new listen_module::GrpcChannel(target, tls);
}

// The type the program calls it through.
static_assert(std::is_same_v<decltype(&drovana_listen_channel_2), platform::firestore::listen::ChannelFactory>);
