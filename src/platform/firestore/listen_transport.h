#pragma once

// Internal to the Firestore client: what the Listen stream needs of gRPC,
// in standard types only. The gRPC stack is large, so it lives in the
// module drovana_listen (modules/listen), loaded when the first stream opens;
// a program that never listens never maps it. Requests cross as the proto3
// JSON form of ListenRequest, the REST form the rest of the client already
// writes. Responses cross as that form too, except for a document change's
// document: its fields are walked straight from the message into the
// caller's FieldSink, so no JSON text is made or parsed for them.
//
// Both sides are built together from this header: change kEntry with any
// change here, so a stale module is refused instead of misread.

#include <functional>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

// Takes a document's fields as they are walked, depth first: each map
// member's key comes before its value, and the members of a map or an array
// come between its begin and its end.
class FieldSink {
public:
    virtual ~FieldSink() = default;
    virtual void key(std::string_view name) = 0;
    virtual void null() = 0;
    virtual void boolean(bool value) = 0;
    virtual void integer(std::int64_t value) = 0;
    virtual void number(double value) = 0;
    // nanos in [0, 999 999 999], as the wire holds it.
    virtual void timestamp(std::int64_t seconds, std::int32_t nanos) = 0;
    virtual void text(std::string_view utf8) = 0;
    virtual void bytes(std::string_view data) = 0;
    virtual void reference(std::string_view name) = 0;
    virtual void geoPoint(double latitude, double longitude) = 0;
    // Any other kind, or a value of no kind, as its proto3 JSON.
    virtual void other(std::string_view json) = 0;
    // False: the container is not wanted (nested too deep); its members are
    // not walked and its end is not called.
    virtual bool beginMap(std::size_t size) = 0;
    virtual void endMap() = 0;
    virtual bool beginArray(std::size_t size) = 0;
    virtual void endArray() = 0;
};

// The document of a document change, valid while the response is handed over.
class DocumentView {
public:
    virtual ~DocumentView() = default;
    virtual std::string_view name() const = 0;
    virtual std::int64_t createMicros() const = 0;
    virtual std::int64_t updateMicros() const = 0;
    virtual void walkFields(FieldSink &sink) const = 0;
};

// A ListenResponse's JSON. For a document change, document is its document
// and the JSON's document holds only the name.
using ResponseFn = std::function<void(std::string response, const DocumentView *document)>;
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
inline constexpr char kEntry[] = "drovana_listen_channel_2";

} // namespace platform::firestore::listen
