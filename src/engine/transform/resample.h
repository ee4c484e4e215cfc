#pragma once
// Lanczos3 resampling of straight-alpha RGBA through premultiplied 32-bit floats.
#include <cstddef>
#include <cstdint>

#include "engine/image.h"

namespace ombrisk {

struct ResampleOptions {
  unsigned threads = 0;  // 0: decided by the amount of work; otherwise at most one per output row
  std::size_t ring_bytes = std::size_t{16} << 20;  // per thread, for premultiplied source rows
};

// Resizes `image` to new_width × new_height: premultiplies into floats in
// 0..1, filters vertically to the new height and then horizontally to the new width, limits
// each channel to 0..1 and divides by alpha again. A pixel whose alpha ends at or below 1/510
// becomes 0, 0, 0, 0. Large images are filtered on several threads; the options change only
// the speed, never the result. An empty source gives a fully transparent result.
Pixels resample_lanczos3(ImageView image, std::uint32_t new_width, std::uint32_t new_height,
                         const ResampleOptions& options = {});

}  // namespace ombrisk
