/*
 * Turns stored documents into google.firestore.v1 protobuf messages, from either parsed fields or
 * their stored compact JSON text. documentToProto hands unmasked text to fieldsTextToProto, which
 * tries StoredTextReader first and falls back to parsing plus fieldsToProto. Masked reads and
 * parsed documents go through maskFields, fieldsToProto and valueToProto. Timestamps are read in
 * the stored layout by storedTime, falling back to parseTimestamp, and split by setTime. A stored
 * value the message cannot hold throws std::runtime_error, not an HTTP error.
 */
#include "sandbox/firestore/wire_document.h"

#include "sandbox/firestore/values.h"
#include "sandbox/server/services.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace sandbox::firestore {

namespace v1 = google::firestore::v1;

namespace {

// A plain runtime_error rather than a 400, since the bad value comes from storage, not the
// request.
[[noreturn]] void unfit(const std::string &what) { throw std::runtime_error("a stored value does not fit the wire: " + what); }

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(int y, int m, int d) {
    // The year is counted from March so the leap day falls last. Eras of 400 years hold 146097
    // days. For example, 1970-01-01 gives era 4, dayOfEra 135080, 584388 + 135080 − 719468 = 0.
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
    // Reads count ASCII digits at a fixed offset, failing if the text is too short or holds a
    // non-digit.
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
    // The shortest accepted form, "yyyy-MM-ddTHH:mm:ssZ", has 20 characters, so the size check
    // makes text[19] safe to read.
    if (!digits(0, 4, &y) || text.size() < 20 || text[4] != '-' || !digits(5, 2, &mo) || text[7] != '-' ||
        !digits(8, 2, &d) || text[10] != 'T' || !digits(11, 2, &h) || text[13] != ':' || !digits(14, 2, &mi) ||
        text[16] != ':' || !digits(17, 2, &s))
        return false;
    // Ranges are checked field by field; the day is only held to 1–31, whatever the month.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    size_t at = 19;
    qint64 fraction = 0;
    // The fraction takes 1 to 9 digits. Only the first 6 are kept and shorter ones are padded, so
    // ".5" gives 500000 microseconds.
    if (text[at] == '.') {
        int count = 0;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++count)
            if (count < 6) fraction = fraction * 10 + (text[at] - '0');
        if (count < 1 || count > 9) return false;
        for (; count < 6; ++count) fraction *= 10;
    }
    // The 'Z' must be the last character; an offset such as "+01:00" fails here and goes to
    // parseTimestamp.
    if (at + 1 != text.size() || text[at] != 'Z') return false;
    *micros = (daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s) * 1000000 + fraction;
    return true;
}

void setTime(qint64 micros, google::protobuf::Timestamp *out) {
    // Floors rather than truncates, so nanos stay non-negative: -1 microsecond gives seconds -1
    // and nanos 999999000.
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
    // Each field is added to the protobuf map by name through valueToProto.
    if (!fields.is_object()) unfit("fields " + fields.dump().substr(0, 100));
    for (auto it = fields.begin(); it != fields.end(); ++it) valueToProto(it.value(), &(*out)[it.key()]);
}

// A document's stored text straight into its message, as valueToProto
// writes the parsed form. The text is what Json::dump() wrote (compact,
// UTF-8 as it is), so strings are copied a run at a time between escapes
// instead of a character at a time. False (the message half written) for
// anything else in it, which the parsed form then answers for, with the
// same result or error.
class StoredTextReader {
public:
    // Reads the range in place without copying it, advancing m_p as tokens are taken.
    StoredTextReader(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    // Empty braces are accepted. Past kMaxNesting the reader gives up and the parsed form takes
    // over.
    bool fields(google::protobuf::Map<std::string, v1::Value> *out, int depth = 0) {
        if (depth > kMaxNesting || !take('{')) return false;
        if (take('}')) return true;
        do {
            std::string name;
            if (!string(&name) || !take(':') || !value(&(*out)[name], depth)) return false;
        } while (take(','));
        return take('}');
    }
    // The caller also requires the whole text to be consumed, so trailing bytes send the row to
    // the parsed form.
    bool atEnd() const { return m_p == m_end; }

private:
    // Far past what the service stores (20 levels): a bound on the recursion.
    static constexpr int kMaxNesting = 64;

    // No whitespace is skipped, since dump() writes none.
    bool take(char c) {
        if (m_p == m_end || *m_p != c) return false;
        ++m_p;
        return true;
    }

    // UTF-8 bytes are copied as they are. A raw byte below 0x20 or a text that ends early fails.
    bool string(std::string *out) {
        if (!take('"')) return false;
        for (;;) {
            const char *run = m_p;
            while (m_p != m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20) ++m_p;
            out->append(run, size_t(m_p - run));
            if (m_p == m_end || static_cast<unsigned char>(*m_p) < 0x20) return false;
            if (*m_p++ == '"') return true;
            if (m_p == m_end) return false;
            switch (*m_p++) {
            case '"': out->push_back('"'); break;
            case '\\': out->push_back('\\'); break;
            case '/': out->push_back('/'); break;
            case 'b': out->push_back('\b'); break;
            case 'f': out->push_back('\f'); break;
            case 'n': out->push_back('\n'); break;
            case 'r': out->push_back('\r'); break;
            case 't': out->push_back('\t'); break;
            case 'u': {
                // dump() writes \u only for control characters; others are the parsed form's.
                unsigned code = 0;
                if (m_end - m_p < 4) return false;
                const auto [end, error] = std::from_chars(m_p, m_p + 4, code, 16);
                if (error != std::errc() || end != m_p + 4 || code >= 0x80) return false;
                m_p += 4;
                out->push_back(char(code));
                break;
            }
            default: return false;
            }
        }
    }

    // Takes the run of number characters and needs from_chars to consume all of it. The quoted
    // "NaN" starts with '"', which is not one of them, so it fails.
    bool number(double *out) {
        const char *start = m_p;
        while (m_p != m_end && (std::isdigit(static_cast<unsigned char>(*m_p)) || *m_p == '-' || *m_p == '+' ||
                                *m_p == '.' || *m_p == 'e' || *m_p == 'E'))
            ++m_p;
        if (m_p == start) return false;
        const auto [end, error] = std::from_chars(start, m_p, *out);
        return error == std::errc() && end == m_p;
    }

    // Each value must be {"kind":payload}, and the closing brace is required right after the
    // payload, so an object with a second key falls back.
    bool value(v1::Value *out, int depth) {
        std::string kind;
        if (!take('{') || !string(&kind) || !take(':')) return false;
        if (kind == "stringValue") {
            if (!string(out->mutable_string_value())) return false;
        } else if (kind == "integerValue") {
            std::string text;
            std::int64_t n = 0;
            if (!string(&text)) return false;
            // Empty text, stray characters or an out-of-range value fail rather than storing a
            // partial number.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
            out->set_integer_value(n);
        } else if (kind == "timestampValue") {
            std::string text;
            qint64 micros = 0;
            // Only the stored layout is read here; other spellings return false, and valueToProto
            // tries parseTimestamp on them.
            if (!string(&text) || !storedTime(text, &micros)) return false;
            setTime(micros, out->mutable_timestamp_value());
        } else if (kind == "booleanValue") {
            if (literal("true")) out->set_boolean_value(true);
            else if (literal("false")) out->set_boolean_value(false);
            else return false;
        } else if (kind == "doubleValue") {
            double d = 0;
            if (!number(&d)) return false;
            out->set_double_value(d);
        } else if (kind == "nullValue") {
            if (!literal("null")) return false;
            out->set_null_value(google::protobuf::NULL_VALUE);
        } else if (kind == "mapValue") {
            v1::MapValue *map = out->mutable_map_value();
            if (!take('{')) return false;
            // A map is either {} or {"fields":{...}}; any other member name falls back.
            if (!take('}')) {
                std::string member;
                if (!string(&member) || member != "fields" || !take(':') || !fields(map->mutable_fields(), depth + 1) ||
                    !take('}'))
                    return false;
            }
        } else if (kind == "arrayValue") {
            v1::ArrayValue *array = out->mutable_array_value();
            if (!take('{')) return false;
            if (!take('}')) {
                std::string member;
                if (!string(&member) || member != "values" || !take(':') || !take('[')) return false;
                if (!take(']')) {
                    do {
                        // Elements pass depth + 1, which is checked when a map inside them reaches
                        // fields.
                        if (!value(array->add_values(), depth + 1)) return false;
                    } while (take(','));
                    if (!take(']')) return false;
                }
                if (!take('}')) return false;
            }
        } else if (kind == "referenceValue") {
            if (!string(out->mutable_reference_value())) return false;
        } else {
            // Bytes, geo points, NaN and the like: the parsed form's.
            return false;
        }
        return take('}');
    }

    bool literal(std::string_view word) {
        // Needs the exact word at the current position, leaving m_p unchanged when it does not
        // match.
        if (size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word) return false;
        m_p += word.size();
        return true;
    }

    const char *m_p;
    const char *m_end;
};

} // namespace

// The parsed-form counterpart of StoredTextReader::value. It also accepts an integer as a JSON
// number, and accepts any payload for nullValue. A kind whose payload has the wrong JSON type
// reaches the final unfit.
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
            // A payload that is neither number nor text becomes empty text and so is refused
            // below.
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
            // Reserving the element count first avoids regrowing the repeated field as values are
            // added.
            array->mutable_values()->Reserve(int(values->size()));
            for (const Json &member : *values) valueToProto(member, array->add_values());
        }
    } else if (kind == "bytesValue" && v.is_string()) {
        // Only the standard base64 alphabet is decoded here, the one normalizeAt always stores.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(v.get_ref<const std::string &>()),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) unfit("bytesValue");
        out->set_bytes_value(decoded.decoded.constData(), size_t(decoded.decoded.size()));
    } else if (kind == "referenceValue" && v.is_string()) {
        out->set_reference_value(v.get_ref<const std::string &>());
    } else if (kind == "geoPointValue" && v.is_object()) {
        // An absent latitude or longitude is written as 0, as normalizeAt stores it.
        out->mutable_geo_point_value()->set_latitude(doubleOf(v.value("latitude", Json(0.0))));
        out->mutable_geo_point_value()->set_longitude(doubleOf(v.value("longitude", Json(0.0))));
    } else {
        unfit(value.dump().substr(0, 100));
    }
}

// The fast reader is tried first; its result is kept only if it read the whole text.
void fieldsTextToProto(const QByteArray &text, google::protobuf::Map<std::string, v1::Value> *out) {
    StoredTextReader reader(text.cbegin(), text.cend());
    if (reader.fields(out) && reader.atEnd()) return;
    // A failed fast read may have filled some fields already, so they are cleared before the
    // parsed form is written over them.
    out->clear();
    // A row that does not read holds no fields, as the store reads it.
    const std::optional<Json> parsed = parseJson(text);
    fieldsToProto(parsed && parsed->is_object() ? *parsed : Json::object(), out);
}

// The name comes from fullName. Stored text goes straight to the message only when nothing is
// masked; a masked read parses the whole text through allFields first, then masks it.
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
    // Both times are stored as microseconds and split into seconds and nanos by setTime.
    setTime(doc.createMicros, out->mutable_create_time());
    setTime(doc.updateMicros, out->mutable_update_time());
}

} // namespace sandbox::firestore
