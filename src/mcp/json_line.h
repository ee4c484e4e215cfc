#pragma once
// One protocol line: UTF-8 checks, parsing with a positioned fault text, compact output.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/result.h"

namespace ombrisk::mcp {

using Json = nlohmann::ordered_json;

// True when the text holds only Unicode White_Space characters (or nothing). Expects valid UTF-8.
bool is_blank(std::string_view text);

// Exactly one JSON value, white space around it allowed. On failure the text is the fault's
// description followed by " at line L column C", e.g. "expected value at line 1 column 1".
Result<Json> parse_json_line(std::string_view line);

// Deeper nesting than this is refused while parsing, so that copying, logging and writing a
// message never recurse without bound.
inline constexpr int kMaxJsonDepth = 128;

// A member of an object, or nothing (also when the value is not an object).
const Json* find_member(const Json& value, std::string_view key);

// Compact JSON, keys in insertion order, UTF-8 unescaped; invalid UTF-8 becomes U+FFFD.
std::string to_compact(const Json& value);

// Two spaces of indentation, one member per line.
std::string to_pretty(const Json& value);

}  // namespace ombrisk::mcp
