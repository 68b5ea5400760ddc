#pragma once

// Internal to the Firestore client: what the Listen stream needs of gRPC,
// in standard types only. The gRPC stack is large, so it lives in the
// module drovana_listen (modules/listen), loaded when the first stream opens;
// a program that never listens never maps it. Messages cross as the proto3
// JSON form of ListenRequest and ListenResponse, which is the REST form the
// rest of the client already reads and writes.
//
// Both sides are built together from this header: change kEntry with any
// change here, so a stale module is refused instead of misread.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::firestore::listen {

// The canonical status codes (shared by gRPC and the REST error envelope).
enum StatusCode : int {
    Ok = 0,
    Cancelled = 1,
    Unknown = 2,
    InvalidArgument = 3,
    DeadlineExceeded = 4,
    NotFound = 5,
    AlreadyExists = 6,
    PermissionDenied = 7,
    ResourceExhausted = 8,
    FailedPrecondition = 9,
    Aborted = 10,
    OutOfRange = 11,
    Unimplemented = 12,
    Internal = 13,
    Unavailable = 14,
    DataLoss = 15,
    Unauthenticated = 16,
};

using Metadata = std::vector<std::pair<std::string, std::string>>;
// A ListenResponse's JSON.
using ResponseFn = std::function<void(std::string response)>;
// How the call ended: a status code and its message.
using EndFn = std::function<void(int code, std::string message)>;

// One bidirectional Listen call on threads of its own. A reader thread takes
// the service's responses, a writer thread sends the queued requests; both
// callbacks run on the reader thread and must only hand their data on (post
// it to the owner's thread). Destroying the call stops it.
class Call {
public:
    virtual ~Call() = default;
    // Queues a ListenRequest given as JSON; requests go out in the order
    // given. False, with the reason in *error, when it is not one.
    virtual bool send(const std::string &request, std::string *error) = 0;
    // Cancels the call and joins its threads; no callback runs after it returns.
    virtual void stop() = 0;
};

// A connection to the service, reused by the calls opened on it.
class Channel {
public:
    virtual ~Channel() = default;
    // onEnd is called once, unless stop() came first.
    virtual std::unique_ptr<Call> open(Metadata metadata, ResponseFn onResponse, EndFn onEnd) = 0;
};

// The module's one entry: a channel to target ("host:port"), TLS or not;
// the caller owns it.
using ChannelFactory = Channel *(*)(const char *target, bool tls);

inline constexpr char kModule[] = "drovana_listen";
inline constexpr char kEntry[] = "drovana_listen_channel_1";

} // namespace platform::firestore::listen
