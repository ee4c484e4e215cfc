#pragma once
// "blurize"'s first step: flat areas smoothed so that they compress better.
#include <cstdint>

#include "engine/image.h"

namespace ombrisk {

Pixels selective_blur(const Pixels& pixels, std::uint32_t width, std::uint32_t height,
                      std::uint8_t threshold);

}  // namespace ombrisk
