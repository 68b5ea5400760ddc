#include "sandbox/firestore/wire_document.h"

#include "sandbox/firestore/values.h"
#include "sandbox/server/services.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace sandbox::firestore {

namespace v1 = google::firestore::v1;

namespace {

[[noreturn]] void unfit(const std::string &what) { throw std::runtime_error("a stored value does not fit the wire: " + what); }

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

// The stored form "yyyy-MM-ddTHH:mm:ss[.f…]Z" read in place; anything else
// goes through the full reader.
bool storedTime(const std::string &text, qint64 *micros) {
    const auto digits = [&](size_t at, size_t count, int *out) {
        if (at + count > text.size()) return false;
        int v = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            v = v * 10 + (text[i] - '0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h, mi, s;
    if (!digits(0, 4, &y) || text.size() < 20 || text[4] != '-' || !digits(5, 2, &mo) || text[7] != '-' ||
        !digits(8, 2, &d) || text[10] != 'T' || !digits(11, 2, &h) || text[13] != ':' || !digits(14, 2, &mi) ||
        text[16] != ':' || !digits(17, 2, &s))
        return false;
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    size_t at = 19;
    qint64 fraction = 0;
    if (text[at] == '.') {
        int count = 0;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++count)
            if (count < 6) fraction = fraction * 10 + (text[at] - '0');
        if (count < 1 || count > 9) return false;
        for (; count < 6; ++count) fraction *= 10;
    }
    if (at + 1 != text.size() || text[at] != 'Z') return false;
    *micros = (daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s) * 1000000 + fraction;
    return true;
}

void setTime(qint64 micros, google::protobuf::Timestamp *out) {
    qint64 seconds = micros / 1000000;
    qint64 rest = micros % 1000000;
    if (rest < 0) {
        rest += 1000000;
        seconds -= 1;
    }
    out->set_seconds(seconds);
    out->set_nanos(int(rest * 1000));
}

double doubleOf(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const std::string &s = v.get_ref<const std::string &>();
        if (s == "NaN") return std::nan("");
        if (s == "Infinity") return INFINITY;
        if (s == "-Infinity") return -INFINITY;
    }
    unfit("doubleValue " + v.dump());
}

void fieldsToProto(const Json &fields, google::protobuf::Map<std::string, v1::Value> *out) {
    if (!fields.is_object()) unfit("fields " + fields.dump().substr(0, 100));
    for (auto it = fields.begin(); it != fields.end(); ++it) valueToProto(it.value(), &(*out)[it.key()]);
}

// A document's stored text straight into its message, as valueToProto
// writes the parsed form: nlohmann's SAX events, no JSON tree between.
// False (the message half written) for anything else in the text, which the
// parsed form then answers for, with the same result or error.
class StoredTextReader {
public:
    explicit StoredTextReader(google::protobuf::Map<std::string, v1::Value> *fields) { m_frames.push_back({Frame::Fields, fields}); }

    bool null() { return scalar(Scalar::Null); }
    bool boolean(bool b) {
        m_bool = b;
        return scalar(Scalar::Bool);
    }
    bool number_integer(Json::number_integer_t n) {
        m_integer = n;
        m_double = double(n);
        return scalar(Scalar::Integer);
    }
    bool number_unsigned(Json::number_unsigned_t n) {
        m_integer = std::int64_t(n);
        m_double = double(n);
        return scalar(Scalar::Integer);
    }
    bool number_float(Json::number_float_t d, const Json::string_t &) {
        m_double = d;
        return scalar(Scalar::Float);
    }
    bool string(Json::string_t &text) {
        m_text = std::move(text);
        return scalar(Scalar::Text);
    }
    bool binary(Json::binary_t &) { return false; }
    bool start_object(std::size_t) {
        if (m_opened++ == 0) return true; // the document's own fields
        Frame &f = m_frames.back();
        switch (f.kind) {
        case Frame::Fields: {
            v1::Value *value = &(*f.fields)[m_key];
            m_frames.push_back({Frame::Value, nullptr, value});
            return true;
        }
        case Frame::Values: {
            v1::Value *value = f.array->add_values();
            m_frames.push_back({Frame::Value, nullptr, value});
            return true;
        }
        case Frame::Value: {
            const Frame::Kind payload = f.kindKey == "mapValue" ? Frame::MapPayload : Frame::ArrayPayload;
            if (f.done || (f.kindKey != "mapValue" && f.kindKey != "arrayValue")) return false;
            f.done = true;
            m_frames.push_back({payload, nullptr, f.value});
            return true;
        }
        case Frame::MapPayload: {
            if (m_key != "fields") return false;
            auto *fields = f.value->mutable_map_value()->mutable_fields();
            m_frames.push_back({Frame::Fields, fields});
            return true;
        }
        case Frame::ArrayPayload: return false;
        }
        return false;
    }
    bool key(Json::string_t &k) {
        Frame &f = m_frames.back();
        if (f.kind == Frame::Value) {
            if (!f.kindKey.empty()) return false;
            f.kindKey = k;
            return true;
        }
        m_key = std::move(k);
        return f.kind != Frame::Values;
    }
    bool end_object() {
        Frame done = m_frames.back();
        if (done.kind == Frame::Value && !done.done) return false;
        if (done.kind == Frame::MapPayload) done.value->mutable_map_value();
        if (done.kind == Frame::ArrayPayload) done.value->mutable_array_value();
        if (m_frames.size() > 1) m_frames.pop_back();
        return true;
    }
    bool start_array(std::size_t size) {
        const Frame &f = m_frames.back();
        if (f.kind != Frame::ArrayPayload || m_key != "values") return false;
        v1::ArrayValue *array = f.value->mutable_array_value();
        array->mutable_values()->Reserve(int(size));
        m_frames.push_back({Frame::Values, nullptr, nullptr, array});
        return true;
    }
    bool end_array() {
        if (m_frames.back().kind != Frame::Values) return false;
        m_frames.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    enum class Scalar { Null, Bool, Integer, Float, Text };
    struct Frame {
        enum Kind { Fields, Value, MapPayload, ArrayPayload, Values } kind;
        google::protobuf::Map<std::string, v1::Value> *fields = nullptr;
        v1::Value *value = nullptr;
        v1::ArrayValue *array = nullptr;
        std::string kindKey;
        bool done = false;
    };

    bool scalar(Scalar s) {
        Frame &f = m_frames.back();
        if (f.kind != Frame::Value || f.kindKey.empty() || f.done) return false;
        f.done = true;
        const std::string &kind = f.kindKey;
        v1::Value *out = f.value;
        if (kind == "stringValue" && s == Scalar::Text) {
            out->set_string_value(std::move(m_text));
        } else if (kind == "integerValue" && s == Scalar::Integer) {
            out->set_integer_value(m_integer);
        } else if (kind == "integerValue" && s == Scalar::Text) {
            std::int64_t n = 0;
            const auto [end, error] = std::from_chars(m_text.data(), m_text.data() + m_text.size(), n);
            if (m_text.empty() || error != std::errc() || end != m_text.data() + m_text.size()) return false;
            out->set_integer_value(n);
        } else if (kind == "timestampValue" && s == Scalar::Text) {
            qint64 micros = 0;
            if (!storedTime(m_text, &micros)) return false;
            setTime(micros, out->mutable_timestamp_value());
        } else if (kind == "booleanValue" && s == Scalar::Bool) {
            out->set_boolean_value(m_bool);
        } else if (kind == "doubleValue" && (s == Scalar::Integer || s == Scalar::Float)) {
            out->set_double_value(m_double);
        } else if (kind == "nullValue") {
            out->set_null_value(google::protobuf::NULL_VALUE);
        } else if (kind == "referenceValue" && s == Scalar::Text) {
            out->set_reference_value(std::move(m_text));
        } else {
            // Bytes, NaN and the like, or a shape of no kind: the parsed form's.
            return false;
        }
        return true;
    }

    std::vector<Frame> m_frames;
    int m_opened = 0;
    std::string m_key;
    bool m_bool = false;
    std::int64_t m_integer = 0;
    double m_double = 0;
    std::string m_text;
};

} // namespace

void valueToProto(const Json &value, v1::Value *out) {
    if (!value.is_object() || value.size() != 1) unfit(value.dump().substr(0, 100));
    const auto first = value.begin();
    const std::string &kind = first.key();
    const Json &v = first.value();
    if (kind == "stringValue" && v.is_string()) {
        out->set_string_value(v.get_ref<const std::string &>());
    } else if (kind == "integerValue") {
        if (v.is_number_integer()) {
            out->set_integer_value(v.get<std::int64_t>());
        } else {
            const std::string &text = v.is_string() ? v.get_ref<const std::string &>() : std::string();
            std::int64_t n = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (text.empty() || error != std::errc() || end != text.data() + text.size()) unfit("integerValue " + v.dump());
            out->set_integer_value(n);
        }
    } else if (kind == "timestampValue" && v.is_string()) {
        const std::string &text = v.get_ref<const std::string &>();
        qint64 micros = 0;
        if (!storedTime(text, &micros) && !parseTimestamp(QString::fromStdString(text), &micros))
            unfit("timestampValue " + text);
        setTime(micros, out->mutable_timestamp_value());
    } else if (kind == "booleanValue" && v.is_boolean()) {
        out->set_boolean_value(v.get<bool>());
    } else if (kind == "doubleValue") {
        out->set_double_value(doubleOf(v));
    } else if (kind == "nullValue") {
        out->set_null_value(google::protobuf::NULL_VALUE);
    } else if (kind == "mapValue" && v.is_object()) {
        v1::MapValue *map = out->mutable_map_value();
        if (const auto fields = v.find("fields"); fields != v.end()) fieldsToProto(*fields, map->mutable_fields());
    } else if (kind == "arrayValue" && v.is_object()) {
        v1::ArrayValue *array = out->mutable_array_value();
        if (const auto values = v.find("values"); values != v.end()) {
            if (!values->is_array()) unfit("arrayValue " + v.dump().substr(0, 100));
            array->mutable_values()->Reserve(int(values->size()));
            for (const Json &member : *values) valueToProto(member, array->add_values());
        }
    } else if (kind == "bytesValue" && v.is_string()) {
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(v.get_ref<const std::string &>()),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) unfit("bytesValue");
        out->set_bytes_value(decoded.decoded.constData(), size_t(decoded.decoded.size()));
    } else if (kind == "referenceValue" && v.is_string()) {
        out->set_reference_value(v.get_ref<const std::string &>());
    } else if (kind == "geoPointValue" && v.is_object()) {
        out->mutable_geo_point_value()->set_latitude(doubleOf(v.value("latitude", Json(0.0))));
        out->mutable_geo_point_value()->set_longitude(doubleOf(v.value("longitude", Json(0.0))));
    } else {
        unfit(value.dump().substr(0, 100));
    }
}

void fieldsTextToProto(const QByteArray &text, google::protobuf::Map<std::string, v1::Value> *out) {
    StoredTextReader reader(out);
    if (Json::sax_parse(text.cbegin(), text.cend(), &reader)) return;
    out->clear();
    fieldsToProto(parseJson(text).value_or(Json()), out);
}

void documentToProto(Services &s, const StoredDocument &doc, const QList<QStringList> &mask, v1::Document *out) {
    out->set_name(fullName(s, doc.path).toStdString());
    if (!doc.text.isEmpty() && mask.isEmpty()) {
        fieldsTextToProto(doc.text, out->mutable_fields());
    } else {
        // A document read as text is parsed here, one at a time, and let go.
        const Json parsed = doc.text.isEmpty() ? Json() : allFields(doc);
        const Json &fields = doc.text.isEmpty() ? doc.fields : parsed;
        if (mask.isEmpty()) fieldsToProto(fields, out->mutable_fields());
        else fieldsToProto(maskFields(fields, mask), out->mutable_fields());
    }
    setTime(doc.createMicros, out->mutable_create_time());
    setTime(doc.updateMicros, out->mutable_update_time());
}

} // namespace sandbox::firestore
