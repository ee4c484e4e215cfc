#pragma once
// The fuzz targets' own bound on a decoded image: far below the product's, so that an input
// claiming a huge image is refused at once and each run stays in the thousands a second. The
// refusal path itself is the same code as the product's.
#include <cstdint>

inline constexpr std::uint64_t kFuzzDecodeLimit = 4u << 20;  // 4 MiB: 1024 × 1024 RGBA
