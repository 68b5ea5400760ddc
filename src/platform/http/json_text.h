#pragma once

#include <QByteArrayView>
#include <nlohmann/json.hpp>

namespace platform {

// Replies nesting deeper than this are refused unparsed, as the services'
// stand-in refuses such requests: every walk over a parsed value (copy, dump,
// conversion to document values) recurses, so depth is what bounds the stack.
constexpr int kMaxJsonDepth = 128;

// Whether the arrays and objects of a JSON text nest at most maxDepth deep
// (a scan of the bytes, no parse).
bool jsonDepthWithin(QByteArrayView text, int maxDepth = kMaxJsonDepth);

// The JSON of a reply's body; a discarded value when it is not JSON or nests
// deeper than kMaxJsonDepth.
nlohmann::json parseJson(QByteArrayView text);
nlohmann::ordered_json parseOrderedJson(QByteArrayView text);

} // namespace platform
