#pragma once
// PNG writers: RGBA and indexed input, both through the lossless optimiser (engine/png/).
#include <cstdint>
#include <vector>

#include "base/result.h"
#include "engine/image.h"
#include "engine/png/optimizer.h"
#include "engine/settings.h"

namespace ombrisk {

// The optimiser's settings for a compression: effort 1, 3 or 5; Zopfli for Best.
png::OptimizerOptions png_options(Compression compression);

// Errors are "png: {}". The image and indices are taken by value: a caller that has no further
// use for them moves them in, and they are released as soon as the optimiser has read them.
Result<Bytes> encode_png_rgba(Image image, Compression compression);
Result<Bytes> encode_png_indexed(std::uint32_t width, std::uint32_t height,
                                 const std::vector<Rgba>& palette,
                                 std::vector<std::uint8_t> indices, Compression compression);

}  // namespace ombrisk
