#pragma once
// "lossy": a Paeth-predictor quantizer whose output compresses better as PNG.
#include <cstdint>

#include "engine/image.h"

namespace ombrisk {

// Each channel moves by at most tolerance; tolerance 0 only zeroes fully transparent pixels.
Pixels paeth_quantize(ImageView image, std::uint8_t tolerance);

}  // namespace ombrisk
