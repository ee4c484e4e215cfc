#pragma once
// One protocol line, parsed with a positioned fault text.
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "base/utf8.h"

namespace ombrisk::mcp {

// The protocol's own nesting limit, tighter than the files' kMaxJsonDepth: deeper lines are
// refused with "recursion limit exceeded".
inline constexpr int kMaxLineDepth = 128;

// Exactly one JSON value, white space around it allowed. On failure the text is the fault's
// description followed by " at line L column C", e.g. "expected value at line 1 column 1".
Result<Json> parse_json_line(std::string_view line);

}  // namespace ombrisk::mcp
