#pragma once
// "posterize": fewer levels per channel, optionally dithered.
#include <cstdint>

#include "engine/image.h"

namespace ombrisk {

// More than 255 levels returns an exact copy. Large images are counted (and, without dithering,
// mapped) on a few threads; the result never depends on that.
Pixels posterize_pixels(ImageView image, std::uint32_t levels, bool dither, float dither_level);

}  // namespace ombrisk
