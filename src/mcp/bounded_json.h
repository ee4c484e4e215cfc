#pragma once
// Parsing JSON text from files that anyone may have edited.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ombrisk {

// The value with keys in stored order; nothing for text that is not JSON (blank included, and a
// leading byte-order mark, which JSON does not allow) or that nests deeper than 512 levels:
// writing a value out recurses once per level, so a hand-made file nested a million levels deep
// would overflow the stack of whoever sends it on. A key repeated in one object keeps its last
// value, as JSON readers usually do.
std::optional<nlohmann::ordered_json> parse_bounded_json(std::string_view text);

// The same, but a repeated key is kept as a further member after the first, so that readers that
// refuse repeats (the image settings) can see them. For the arguments of page commands.
std::optional<nlohmann::ordered_json> parse_bounded_json_keeping_repeats(std::string_view text);

}  // namespace ombrisk
