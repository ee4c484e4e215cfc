#pragma once
// The JSON value every layer passes around, and the ways text becomes one and back.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ombrisk {

// Keys keep the order they were written or read in.
using Json = nlohmann::ordered_json;

// Deeper nesting than this is refused while parsing files and page arguments: copying, logging and
// writing a value out recurse once per level, so a hand-made file nested a million levels deep
// would overflow the stack of whoever sends it on.
inline constexpr int kMaxJsonDepth = 512;

// True when some bracket outside strings opens a level deeper than kMaxJsonDepth; `at` receives
// its 0-based byte offset.
bool nests_too_deep(std::string_view text, std::size_t* at = nullptr);

// The value; nothing for text that is not JSON (blank included, and a leading byte-order mark,
// which JSON does not allow) or that nests too deep. A key repeated in one object keeps its last
// value, as JSON readers usually do.
std::optional<Json> parse_bounded_json(std::string_view text);

// The same, but a repeated key is kept as a further member after the first, so that readers that
// refuse repeats (the image settings) can see them. For the arguments of page commands.
std::optional<Json> parse_bounded_json_keeping_repeats(std::string_view text);

// A member of an object, or nothing (also when the value is not an object).
const Json* find_member(const Json& value, std::string_view key);

// Compact JSON, keys in insertion order, UTF-8 unescaped; invalid UTF-8 becomes U+FFFD.
std::string to_compact(const Json& value);

// Two spaces of indentation, one member per line.
std::string to_pretty(const Json& value);

}  // namespace ombrisk
