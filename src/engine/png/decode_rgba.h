#pragma once
// Decodes a PNG to 8-bit RGBA with libpng: the reference the optimiser's output is checked
// against in tests, the fuzzer and the benchmark.
#include <cstdint>
#include <span>

#include "base/result.h"
#include "engine/image.h"

namespace ombrisk::png {

struct DecodedRgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Pixels rgba;
};

// Refuses images of more than max_pixels pixels.
Result<DecodedRgba> decode_rgba(std::span<const std::uint8_t> file,
                                std::uint64_t max_pixels = 1u << 26);

}  // namespace ombrisk::png
