#pragma once
// Parsing the arguments text of a page call.
#include <optional>
#include <string_view>

#include "app/reply.h"

namespace ombrisk {

inline constexpr std::size_t kMaxArgsDepth = 512;

// The value with keys in written order and a repeated key kept twice, so that the readers that
// refuse repeated keys see them (a plain parse keeps only the last). Nothing for text that is not
// JSON or that nests deeper than kMaxArgsDepth: writing a value out recurses once per level.
std::optional<Json> parse_call_args(std::string_view text);

}  // namespace ombrisk
