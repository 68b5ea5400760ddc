/*
 * Runs one two-way Listen stream over gRPC on two threads and hands each response to the caller as
 * JSON. The constructor starts the reader thread, which opens the stream and then starts the
 * writer. send converts JSON to a ListenRequest on the caller's thread and queues it for the
 * writer under m_mutex. For a document change, the reader passes a short JSON of the name and
 * target ids, plus a ChangedDocument view whose fields are walked straight into the caller's sink;
 * other responses go whole through protobuf's JSON conversion. m_closing makes the writer quit,
 * and stop cancels the context and joins the reader, which joins the writer.
 */
#include "listen_call.h"

#include <google/protobuf/util/json_util.h>

namespace listen_module {

namespace v1 = google::firestore::v1;
using google::protobuf::util::JsonStringToMessage;
using google::protobuf::util::MessageToJsonString;

namespace {

// Microseconds since the epoch: seconds times a million, plus nanos cut to whole microseconds,
// e.g. 2 s and 1,500,999 ns give 2,001,500.
std::int64_t micros(const google::protobuf::Timestamp &t) { return t.seconds() * 1000000 + t.nanos() / 1000; }

// Feeds one value to the sink as the call for its kind; maps and arrays recurse, each map member
// after its key. When beginMap or beginArray returns false, the members are skipped and no end
// call follows.
void walk(const v1::Value &value, listen::FieldSink &sink) {
    switch (value.value_type_case()) {
    case v1::Value::kNullValue: sink.null(); return;
    case v1::Value::kBooleanValue: sink.boolean(value.boolean_value()); return;
    case v1::Value::kIntegerValue: sink.integer(value.integer_value()); return;
    case v1::Value::kDoubleValue: sink.number(value.double_value()); return;
    case v1::Value::kTimestampValue:
        sink.timestamp(value.timestamp_value().seconds(), value.timestamp_value().nanos());
        return;
    case v1::Value::kStringValue: sink.text(value.string_value()); return;
    case v1::Value::kBytesValue: sink.bytes(value.bytes_value()); return;
    case v1::Value::kReferenceValue: sink.reference(value.reference_value()); return;
    case v1::Value::kGeoPointValue:
        sink.geoPoint(value.geo_point_value().latitude(), value.geo_point_value().longitude());
        return;
    case v1::Value::kMapValue:
        if (!sink.beginMap(value.map_value().fields_size())) return;
        // Protobuf map iteration order is unspecified, so the sink gets keys in no set order.
        for (const auto &[key, member] : value.map_value().fields()) {
            sink.key(key);
            walk(member, sink);
        }
        sink.endMap();
        return;
    case v1::Value::kArrayValue:
        if (!sink.beginArray(value.array_value().values_size())) return;
        for (const v1::Value &member : value.array_value().values()) walk(member, sink);
        sink.endArray();
        return;
    default: {
        // Kinds a stored document does not hold: the reader decides from their JSON.
        std::string json;
        // If the conversion fails, the sink still gets an empty JSON object rather than nothing.
        if (!MessageToJsonString(value, &json).ok()) json = "{}";
        sink.other(json);
        return;
    }
    }
}

// Holds a reference into the response being handled, so it is valid only until that response is
// cleared or read into again; read builds one per change and calls back before Clear.
class ChangedDocument final : public listen::DocumentView {
public:
    explicit ChangedDocument(const v1::Document &document) : m_document(document) {}
    std::string_view name() const override { return m_document.name(); }
    std::int64_t createMicros() const override { return micros(m_document.create_time()); }
    std::int64_t updateMicros() const override { return micros(m_document.update_time()); }
    void walkFields(listen::FieldSink &sink) const override {
        for (const auto &[key, value] : m_document.fields()) {
            sink.key(key);
            walk(value, sink);
        }
    }

private:
    const v1::Document &m_document;
};

void appendQuoted(std::string &out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[(c >> 4) & 0xf];
            out += hex[c & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Appends ,"key":[1,2] to the object built so far; an empty list adds nothing, so the key is left
// out altogether.
void appendIds(std::string &out, const char *key, const google::protobuf::RepeatedField<std::int32_t> &ids) {
    if (ids.empty()) return;
    out += ",\"";
    out += key;
    out += "\":[";
    for (int i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(ids[i]);
    }
    out += ']';
}

// The JSON of a document change without its document's fields and times,
// which the DocumentView gives: these are most of what a snapshot carries.
std::string changeJson(const v1::DocumentChange &change) {
    // A change to document N for targets 1 and 2 gives
    // {"documentChange":{"document":{"name":"N"},"targetIds":[1,2]}}.
    std::string out = "{\"documentChange\":{\"document\":{\"name\":";
    appendQuoted(out, change.document().name());
    out += '}';
    appendIds(out, "targetIds", change.target_ids());
    appendIds(out, "removedTargetIds", change.removed_target_ids());
    out += "}}";
    return out;
}

} // namespace

// Metadata is put on the context before the reader thread opens the stream, which must happen
// before Listen is called; the thread starts last so every member it uses already exists.
ListenCall::ListenCall(std::shared_ptr<grpc::Channel> channel, listen::Metadata metadata, listen::ResponseFn onResponse,
                       listen::EndFn onEnd)
    : m_stub(v1::Firestore::NewStub(std::move(channel))), m_onResponse(std::move(onResponse)), m_onEnd(std::move(onEnd)) {
    for (const auto &[key, value] : metadata) m_context.AddMetadata(key, value);
    m_reader = std::thread([this] { read(); });
}

// Stopping first means neither thread outlives the members it uses.
ListenCall::~ListenCall() { stop(); }

bool ListenCall::send(const std::string &json, std::string *error) {
    // Converted on the caller's thread, so a request that is no ListenRequest is refused to its sender.
    v1::ListenRequest request;
    if (const auto status = JsonStringToMessage(json, &request); !status.ok()) {
        if (error) *error = status.ToString();
        return false;
    }
    std::lock_guard lock(m_mutex);
    // Once closing, the request is dropped but true is still returned: the writer has quit or is
    // about to.
    if (m_closing) return true;
    m_queue.push_back(std::move(request));
    m_wake.notify_all();
    return true;
}

// Only the first call sets the flags, cancels and joins; later calls, including the destructor's,
// return at once. m_stopped makes read skip onEnd, so a stopped call reports no end.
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
    // m_stream is set on this thread before the writer starts, so write never sees it unset.
    m_stream = m_stub->Listen(&m_context);
    m_writer = std::thread([this] { write(); });
    v1::ListenResponse response;
    std::string json;
    std::string unreadable;
    // Read returns false when the stream ends, fails or is cancelled; the status then comes from
    // Finish.
    while (m_stream->Read(&response)) {
        if (response.has_document_change()) {
            const ChangedDocument document(response.document_change().document());
            m_onResponse(changeJson(response.document_change()), &document);
            // The callback has had the change's JSON and its view, so the general JSON path is
            // skipped.
            response.Clear();
            continue;
        }
        json.clear();
        if (const auto status = MessageToJsonString(response, &json); !status.ok()) {
            // A response left out would leave the targets' state wrong: the call ends instead.
            unreadable = "a response could not be converted: " + status.ToString();
            m_context.TryCancel();
            break;
        }
        m_onResponse(std::move(json), nullptr);
        response.Clear();
    }
    {
        // Closing wakes the writer so it returns; Finish runs only after the writer is joined, so
        // no Write is in progress meanwhile.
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
    // A call found stopped here reports nothing, even if the stream had ended on its own first.
    if (stopped) return;
    // A conversion failure is reported as listen::Internal with its message, instead of the status
    // of the call it cancelled.
    if (!unreadable.empty()) m_onEnd(listen::Internal, unreadable);
    else m_onEnd(int(status.error_code()), status.error_message());
}

// Sends queued requests one at a time in arrival order; the lock is held only to take one, never
// across Write, so send does not wait on the network.
void ListenCall::write() {
    for (;;) {
        v1::ListenRequest request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            // Closing wins over a non-empty queue: requests still queued are dropped.
            if (m_closing) return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A failed write means the stream broke; the reader sees the end.
        if (!m_stream->Write(request)) return;
    }
}

} // namespace listen_module
