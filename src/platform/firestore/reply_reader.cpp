/*
 * Reads a Firestore REST reply in one SAX pass. OnePassReader rebuilds the reply's JSON tree
 * through a stack of container pointers, except for each object under a "fields" key. That object
 * is turned straight into a ValueMap by a second stack of frames that follows Value::fromWire's
 * rules. In the tree, the fields object's place holds a binary value whose subtype indexes
 * DocumentsReply::fields, and fieldsOf maps it back. Any event the frames would read differently
 * from fromWire, any JSON depth over kMaxJsonDepth and any parse error make a handler return
 * false. That ends sax_parse, and readDocumentsReply then returns nullopt so the caller can use
 * the plain parser.
 */
#include "platform/firestore/reply_reader.h"

#include "platform/firestore/streamed_document.h"
#include "platform/http/json_text.h"

#include <cmath>
#include <utility>

namespace platform::firestore::detail {

namespace {

using json = nlohmann::json;

// nlohmann's SAX events. Outside a document's fields it builds the JSON as
// the plain parser would; inside, it builds values as Value::fromWire reads
// them, and gives up (false) on anything that reader would refuse or read
// otherwise, so the plain path can answer for it.
class OnePassReader {
public:
    // Filled as events arrive. readDocumentsReply moves it out only after a successful parse, so a
    // half-built reply is never returned.
    DocumentsReply reply;

    bool null() { return inFields() ? scalar(Scalar::Null) : dom(nullptr); }
    bool boolean(bool b) {
        m_bool = b;
        return inFields() ? scalar(Scalar::Bool) : dom(b);
    }
    bool number_integer(json::number_integer_t n) {
        m_integer = n;
        return inFields() ? scalar(Scalar::Integer) : dom(n);
    }
    bool number_unsigned(json::number_unsigned_t n) {
        // As get<std::int64_t>() reads it.
        m_integer = std::int64_t(n);
        // Also kept as a double, because a doubleValue payload given as an unsigned number is read
        // as that double and not through the wrapped int64.
        m_double = double(n);
        return inFields() ? scalar(Scalar::Unsigned) : dom(n);
    }
    bool number_float(json::number_float_t d, const json::string_t &) {
        m_double = d;
        return inFields() ? scalar(Scalar::Float) : dom(d);
    }
    bool string(json::string_t &s) {
        if (!inFields()) return dom(std::move(s));
        m_text = std::move(s);
        return scalar(Scalar::Text);
    }
    // JSON text yields no binary events, so the fields markers stay the only binary values in the
    // tree.
    bool binary(json::binary_t &) { return false; }

    bool start_object(std::size_t) {
        // m_depth counts every object and array, inside fields or not, and the end handlers
        // decrement it, so the limit applies to the whole text.
        if (++m_depth > kMaxJsonDepth) return false;
        if (inFields()) return openObject();
        // A document's fields: read as values from here on.
        if (!m_refs.empty() && m_refs.back()->is_object() && m_lastKey == "fields") {
            *m_member = json::binary(json::binary_t::container_type{}, std::uint64_t(reply.fields.size()));
            reply.fields.emplace_back();
            m_frames.push_back(Frame{Frame::Fields, 1});
            return true;
        }
        m_refs.push_back(place(json::value_t::object));
        return true;
    }
    bool key(json::string_t &k) {
        if (inFields()) return memberKey(k);
        m_lastKey = k;
        // operator[] creates the member as null at once, and m_member points at it until place()
        // stores the member's value. A repeated key reaches the same member, so the later value
        // wins.
        m_member = &(*m_refs.back())[k];
        return true;
    }
    bool end_object() {
        --m_depth;
        if (inFields()) return closeObject();
        m_refs.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (++m_depth > kMaxJsonDepth) return false;
        if (inFields()) {
            Frame &f = m_frames.back();
            // Inside fields, an array is read only as an arrayValue's "values" member, and only
            // once per payload. Anywhere else it is left to the plain reader.
            if (f.kind != Frame::ArrayPayload || f.kindKey != "values" || f.gotValues) return false;
            f.gotValues = true;
            m_frames.push_back(Frame{Frame::Values, f.depth + 1});
            return true;
        }
        m_refs.push_back(place(json::value_t::array));
        return true;
    }
    bool end_array() {
        --m_depth;
        if (inFields()) {
            Frame done = std::move(m_frames.back());
            m_frames.pop_back();
            if (done.kind != Frame::Values) return false;
            // The frame under a finished Values frame is the ArrayPayload that pushed it. The
            // payload takes the list, and closeObject later wraps it in a Value.
            m_frames.back().list = std::move(done.list);
            return true;
        }
        m_refs.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    enum class Scalar { Null, Bool, Integer, Unsigned, Float, Text };

    // One level of the value being read inside a document's fields, with the innermost frame last
    // in m_frames. A Value frame sits at its holder's depth, while a mapValue's fields or an
    // arrayValue's values sit one deeper, so depth matches what valueAt passes for the same value.
    struct Frame {
        // Fields: a map of names to value objects. Value: one {"kind": …}.
        // MapPayload / ArrayPayload: a mapValue's or arrayValue's object.
        // Values: an arrayValue's "values".
        enum Kind { Fields, Value, MapPayload, ArrayPayload, Values } kind;
        int depth; // as Value::fromWire counts: a document's own fields are at 1
        QString name;        // Fields: the member being read
        std::string kindKey; // Value: its kind; payloads: the member being read
        // gotKind and gotValue allow one member and one payload per Value. gotValues allows a
        // single fields or values member per payload.
        bool gotKind = false;
        bool gotValue = false;
        bool gotValues = false;
        firestore::Value value;
        ValueMap map;
        ValueList list;
    };

    bool inFields() const { return !m_frames.empty(); }

    // Stores a new value where the next one belongs: as the root when no container is open,
    // appended when the innermost container is an array, otherwise at the member key() just made.
    // The address is returned so start_object and start_array can push it.
    template <class V>
    json *place(V &&v) {
        if (m_refs.empty()) {
            reply.json = json(std::forward<V>(v));
            return &reply.json;
        }
        if (m_refs.back()->is_array()) {
            m_refs.back()->emplace_back(std::forward<V>(v));
            return &m_refs.back()->back();
        }
        *m_member = json(std::forward<V>(v));
        return m_member;
    }
    template <class V>
    bool dom(V &&v) {
        place(std::forward<V>(v));
        return true;
    }

    bool memberKey(const std::string &k) {
        Frame &f = m_frames.back();
        switch (f.kind) {
        case Frame::Fields:
            // sharedFieldName goes through the same short-text table that fieldsAt uses for names.
            f.name = sharedFieldName(k);
            return true;
        case Frame::Value:
            // One kind a value: a second member is the plain reader's to refuse.
            if (f.gotKind) return false;
            f.gotKind = true;
            f.kindKey = k;
            return true;
        case Frame::MapPayload:
        case Frame::ArrayPayload:
            // A payload's member name is only remembered here. openObject and start_array later
            // decide whether it is one they read.
            f.kindKey = k;
            return true;
        case Frame::Values: return false;
        }
        return false;
    }

    // Inside fields, an object is accepted only in four places: as a value in a fields map or
    // values list, as a mapValue or arrayValue payload, or as a mapValue's fields. Any other
    // position returns false.
    bool openObject() {
        Frame &f = m_frames.back();
        switch (f.kind) {
        case Frame::Fields:
        case Frame::Values: m_frames.push_back(Frame{Frame::Value, f.depth}); return true;
        case Frame::Value:
            // Checked as valueAt checks before it descends. Past Value::kMaxDepth, the plain
            // reader's depth error is the answer.
            if (!f.gotKind || f.gotValue || f.depth > firestore::Value::kMaxDepth) return false;
            if (f.kindKey == "mapValue") {
                m_frames.push_back(Frame{Frame::MapPayload, f.depth});
                return true;
            }
            if (f.kindKey == "arrayValue") {
                m_frames.push_back(Frame{Frame::ArrayPayload, f.depth});
                return true;
            }
            return false;
        case Frame::MapPayload:
            if (f.kindKey != "fields" || f.gotValues) return false;
            f.gotValues = true;
            m_frames.push_back(Frame{Frame::Fields, f.depth + 1});
            return true;
        case Frame::ArrayPayload: return false;
        }
        return false;
    }

    // Hands each finished frame's result to the frame beneath it. A document's fields go into
    // reply.fields, nested fields go to their MapPayload, a Value goes into its map or list, and a
    // payload's map or list becomes its Value's value.
    bool closeObject() {
        Frame done = std::move(m_frames.back());
        m_frames.pop_back();
        switch (done.kind) {
        case Frame::Fields:
            // With no frame left, this was a document's own fields. The slot that start_object
            // appended is filled, and building the plain tree resumes.
            if (m_frames.empty()) {
                reply.fields.back() = std::move(done.map);
                return true;
            }
            if (m_frames.back().kind != Frame::MapPayload) return false;
            m_frames.back().map = std::move(done.map);
            return true;
        case Frame::Value: {
            // A value object with a kind but no payload, or with no member at all, is left for
            // fromWire to refuse.
            if (!done.gotValue) return false;
            Frame &holder = m_frames.back();
            if (holder.kind == Frame::Fields) holder.map.insert(holder.name, std::move(done.value));
            else if (holder.kind == Frame::Values) holder.list.append(std::move(done.value));
            else return false;
            return true;
        }
        case Frame::MapPayload: return setValue(firestore::Value(done.map));
        case Frame::ArrayPayload: return setValue(firestore::Value(done.list));
        case Frame::Values: return false;
        }
        return false;
    }

    bool setValue(firestore::Value v) {
        Frame &f = m_frames.back();
        if (f.kind != Frame::Value || f.gotValue) return false;
        f.value = std::move(v);
        f.gotValue = true;
        return true;
    }

    // A kind's payload, read as Value::fromWire reads it.
    bool scalar(Scalar s) {
        Frame &f = m_frames.back();
        // A scalar counts only as a payload directly under a Value that already has its kind. A
        // bare scalar in a fields map, a payload or a values list goes to the plain reader.
        if (f.kind != Frame::Value || !f.gotKind) return false;
        const std::string &kind = f.kindKey;
        if (kind == "stringValue") return s == Scalar::Text && setValue(firestore::Value(sharedTextValue(m_text)));
        if (kind == "integerValue") {
            if (s == Scalar::Integer || s == Scalar::Unsigned) return setValue(firestore::Value(qint64(m_integer)));
            if (s != Scalar::Text) return false;
            bool ok = false;
            // Text such as "42" becomes 42. Text that toLongLong refuses, such as "4x", ends the
            // pass, and fromWire then raises its own error.
            const qint64 i = QString::fromStdString(m_text).toLongLong(&ok);
            return ok && setValue(firestore::Value(i));
        }
        if (kind == "booleanValue") return s == Scalar::Bool && setValue(firestore::Value(m_bool));
        // Any scalar payload is accepted for nullValue, just as valueAt ignores that payload.
        if (kind == "nullValue") return setValue(firestore::Value::null());
        if (kind == "timestampValue") {
            qint64 micros = 0;
            return s == Scalar::Text && firestore::Value::parseTimestamp(QString::fromStdString(m_text), &micros) &&
                   setValue(firestore::Value::timestampMicros(micros));
        }
        if (kind == "doubleValue") {
            if (s == Scalar::Integer) return setValue(firestore::Value(double(m_integer)));
            if (s == Scalar::Unsigned || s == Scalar::Float) return setValue(firestore::Value(m_double));
            if (s != Scalar::Text) return false;
            // Only these three texts are read as doubles. Any other text falls back, as it fails
            // in valueAt.
            if (m_text == "NaN") return setValue(firestore::Value(std::nan("")));
            if (m_text == "Infinity") return setValue(firestore::Value(INFINITY));
            if (m_text == "-Infinity") return setValue(firestore::Value(-INFINITY));
            return false;
        }
        if (kind == "bytesValue") {
            if (s != Scalar::Text) return false;
            // AbortOnBase64DecodingErrors makes bad input fail as a whole instead of yielding
            // partial bytes.
            auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(m_text),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            return decoded && setValue(firestore::Value::bytes(*decoded));
        }
        // Built as the same one-member object that valueAt keeps for an unhandled kind, so both
        // readers store an equal Other.
        if (kind == "referenceValue" && s == Scalar::Text)
            return setValue(firestore::Value::other(nlohmann::ordered_json{{kind, m_text}}));
        // Other kinds and shapes: the plain reader's.
        return false;
    }

    // The open containers of the rebuilt JSON, innermost last; each one points into reply.json.
    std::vector<json *> m_refs;
    json *m_member = nullptr;
    std::string m_lastKey;
    // Not empty exactly while a document's fields are being read.
    std::vector<Frame> m_frames;
    int m_depth = 0;
    // The payload of the latest scalar event, which scalar() reads according to its Scalar tag.
    bool m_bool = false;
    std::int64_t m_integer = 0;
    double m_double = 0;
    std::string m_text;
};

} // namespace

// Only a binary value with a subtype in range maps to fields. Any other member gives null,
// including a "fields" member that was not an object. Example: the third fields object's marker
// has subtype 2 and returns &fields[2].
ValueMap *DocumentsReply::fieldsOf(const nlohmann::json &member) {
    if (!member.is_binary()) return nullptr;
    const auto &b = member.get_binary();
    if (!b.has_subtype() || b.subtype() >= fields.size()) return nullptr;
    return &fields[size_t(b.subtype())];
}

std::optional<DocumentsReply> readDocumentsReply(QByteArrayView text) {
    OnePassReader reader;
    // With strict set, text left after the JSON value fails too. A false from any handler also
    // makes sax_parse return false.
    if (!json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, /*strict=*/true)) return std::nullopt;
    return std::move(reader.reply);
}

} // namespace platform::firestore::detail
