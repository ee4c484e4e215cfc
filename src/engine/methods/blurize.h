#pragma once
// "blurize"'s first step: flat areas smoothed so that they compress better.
#include <cstdint>

#include "engine/image.h"

namespace ombrisk {

// Fully transparent pixels become 0, 0, 0, 0. Large images are blurred in row bands on a few
// threads.
Pixels selective_blur(ImageView image, std::uint8_t threshold);

}  // namespace ombrisk
