#pragma once
// The cache key of a render, and the amounts derived from colours, levels and tolerance.
#include <cstdint>
#include <string>

#include "engine/settings.h"

namespace ombrisk {

struct BlurAmounts {
  std::uint32_t levels;    // L
  std::uint8_t threshold;  // T
};

std::uint32_t posterize_levels(const Settings& s);  // L for "posterize"
BlurAmounts blurize_amounts(const Settings& s);     // L and T for "blurize"
std::uint8_t lossy_tolerance(const Settings& s);    // t for "lossy"

std::string settings_label(const Settings& s);

// `value` with exactly two decimals, correctly rounded from its exact value, ties to even
// (0.125 → 0.12); "-" for a set sign bit, "inf" and "NaN" for the non-finite values.
std::string two_decimals(float value);

}  // namespace ombrisk
