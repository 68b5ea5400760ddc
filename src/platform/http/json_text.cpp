/*
 * Parses JSON only after a scan shows its brackets nest no deeper than a limit, so too deep an
 * input becomes a discarded value instead of reaching the parser.
 */
#include "platform/http/json_text.h"

namespace platform {

bool jsonDepthWithin(QByteArrayView text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

template <class J>
static J parseBounded(QByteArrayView text) {
    if (!jsonDepthWithin(text)) return J(J::value_t::discarded);
    // Exceptions are off, so malformed text also comes back as a discarded value.
    return J::parse(text.begin(), text.end(), nullptr, false);
}

nlohmann::json parseJson(QByteArrayView text) { return parseBounded<nlohmann::json>(text); }
nlohmann::ordered_json parseOrderedJson(QByteArrayView text) { return parseBounded<nlohmann::ordered_json>(text); }

} // namespace platform
