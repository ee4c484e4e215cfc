#pragma once
// Trim to the box of non-transparent pixels, then resize (premultiplied Lanczos3).
#include <cstdint>

#include "engine/image.h"
#include "engine/settings.h"

namespace ombrisk {

struct Box {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// The whole image when no pixel has a non-zero alpha.
Box trim_box(const Pixels& pixels, std::uint32_t width, std::uint32_t height);

struct Transformed {
  Pixels pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

Transformed transform_image(const Pixels& pixels, std::uint32_t width, std::uint32_t height,
                            const Settings& settings);

}  // namespace ombrisk
