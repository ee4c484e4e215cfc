#pragma once
// Parsing JSON text from files that anyone may have edited.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ombrisk {

// The value with keys in stored order; nothing for text that is not JSON (blank included) or
// that nests deeper than 512 levels: writing a value out recurses once per level, so a
// hand-made file nested a million levels deep would overflow the stack of whoever sends it on.
std::optional<nlohmann::ordered_json> parse_bounded_json(std::string_view text);

}  // namespace ombrisk
