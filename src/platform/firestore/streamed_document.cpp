/*
 * Builds a Document from a Listen stream document by walking its fields into a Builder, a
 * FieldSink that assembles ValueMaps directly. Scalar callbacks put a Value at the current key.
 * beginMap and beginArray push an Open entry that collects children until the matching end call
 * folds it back into its parent. The first failure is recorded rather than thrown and comes out as
 * DecodeError from take(), which decodeStreamed calls after the walk.
 */
#include "platform/firestore/streamed_document.h"

#include "platform/errors.h"
#include "platform/http/json_text.h"

#include <vector>

namespace platform::firestore::detail {

namespace {

// Errors are kept, not thrown: the walk runs through the module's frames.
class Builder final : public listen::FieldSink {
public:
    ValueMap take() {
        // Throwing here, once walkFields has returned, is where the first kept failure becomes a
        // DecodeError.
        if (!m_error.isEmpty()) throw DecodeError(m_error);
        return std::move(m_fields);
    }

    // The next scalar or container is stored under this name. Values inside an array ignore it.
    void key(std::string_view name) override { m_key = sharedFieldName(name); }
    void null() override { put(Value::null()); }
    void boolean(bool value) override { put(Value(value)); }
    void integer(std::int64_t value) override { put(Value(qint64(value))); }
    void number(double value) override { put(Value(value)); }
    void timestamp(std::int64_t seconds, std::int32_t nanos) override {
        // Microseconds, the extra digits dropped, as the text form is read.
        put(Value::timestampMicros(seconds * 1000000 + nanos / 1000));
    }
    void text(std::string_view utf8) override { put(Value(sharedTextValue(utf8))); }
    void bytes(std::string_view data) override { put(Value::bytes(QByteArray(data.data(), qsizetype(data.size())))); }
    void reference(std::string_view name) override {
        put(Value::other(nlohmann::ordered_json{{"referenceValue", std::string(name)}}));
    }
    void geoPoint(double latitude, double longitude) override {
        put(Value::other(nlohmann::ordered_json{
            {"geoPointValue", nlohmann::ordered_json{{"latitude", latitude}, {"longitude", longitude}}}}));
    }
    void other(std::string_view json) override {
        // Values the walk does not decode itself arrive as JSON text and go through
        // Value::fromWire, so they are read as a fetched document's would be.
        const nlohmann::json wire = parseJson(QByteArrayView(json.data(), qsizetype(json.size())));
        try {
            put(Value::fromWire(wire));
        } catch (const PlatformError &e) {
            // The failure is kept as text and the walk continues; take() throws it later.
            fail(e.message());
        }
    }
    bool beginMap(std::size_t) override { return open(true); }
    void endMap() override { close(); }
    bool beginArray(std::size_t size) override {
        if (!open(false)) return false;
        m_open.back().list.reserve(qsizetype(size));
        return true;
    }
    void endArray() override { close(); }

private:
    struct Open {
        bool isMap = false;
        QString key; // where it goes in the map that holds it
        ValueMap map;
        ValueList list;
    };

    // The depth the service counts: a document's own fields are at 1.
    int depth() const { return int(m_open.size()) + 1; }

    bool open(bool isMap) {
        // With nothing open, a container is checked at depth 1, as valueAt checks a document's own
        // field, and each open container adds one. The limit therefore matches the plain
        // decoder's.
        if (depth() > Value::kMaxDepth) {
            fail(QStringLiteral("invalid Firestore value: a value contains an invalid nested entity (more than %1 levels)")
                     .arg(Value::kMaxDepth));
            return false;
        }
        // The current key moves into the entry, so close() can restore where the container goes
        // after its children have set their own keys.
        m_open.push_back(Open{isMap, std::move(m_key), {}, {}});
        return true;
    }

    void close() {
        Open done = std::move(m_open.back());
        m_open.pop_back();
        // Restored before put, so a finished map lands under its own name in the parent map.
        m_key = std::move(done.key);
        put(done.isMap ? Value(done.map) : Value(done.list));
    }

    void put(Value value) {
        if (m_open.empty()) m_fields.insert(m_key, std::move(value));
        else if (m_open.back().isMap) m_open.back().map.insert(m_key, std::move(value));
        else m_open.back().list.append(std::move(value));
    }

    void fail(const QString &why) {
        // Only the first failure is kept.
        if (m_error.isEmpty()) m_error = why;
    }

    ValueMap m_fields;
    std::vector<Open> m_open;
    QString m_key;
    QString m_error;
};

} // namespace

// path is the name relative to the connection, and id is its last slash-separated part: the path
// "chats/abc" gives the id "abc". take() throws before the document is returned if the walk kept a
// failure.
Document decodeStreamed(const Connection &connection, const listen::DocumentView &document) {
    Document doc;
    const std::string_view name = document.name();
    doc.path = connection.relativePath(QString::fromUtf8(name.data(), qsizetype(name.size())));
    doc.id = doc.path.section(QLatin1Char('/'), -1);
    Builder builder;
    document.walkFields(builder);
    doc.fields = builder.take();
    doc.createTimeMicros = document.createMicros();
    doc.updateTimeMicros = document.updateMicros();
    return doc;
}

} // namespace platform::firestore::detail
