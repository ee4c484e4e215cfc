#pragma once
// "lossy": a Paeth-predictor quantizer whose output compresses better as PNG.
#include <cstdint>

#include "engine/image.h"

namespace ombrisk {

// tolerance is at least 1.
Pixels paeth_quantize(const Pixels& pixels, std::uint32_t width, std::uint32_t height,
                      std::uint8_t tolerance);

}  // namespace ombrisk
