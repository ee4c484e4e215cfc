#pragma once
// How a JSON reader names what it found when a value has the wrong type or is out of range:
// "string \"x\"", "integer `300`", "floating point `80.0`", "boolean `true`", "null", "sequence",
// "map".
#include <string>
#include <string_view>

#include "base/json.h"

namespace ombrisk {

// The phrase for what `value` is, as used in "invalid type: {}, expected …".
std::string found_phrase(const Json& value);

// The shortest text that reads back as `value`: a decimal point always ("80.0"), and an exponent
// only for very large or very small magnitudes ("1e300", "1.5e-7").
std::string float_text(double value);

// `text` between double quotes, with quotes, backslashes and control characters escaped.
std::string quoted_text(std::string_view text);

std::string invalid_type(const Json& found, std::string_view expected);

}  // namespace ombrisk
