#pragma once
// Trim to the box of non-transparent pixels, then resize (premultiplied Lanczos3).
#include <cstdint>
#include <optional>

#include "engine/image.h"
#include "engine/settings.h"

namespace ombrisk {

struct Box {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// Each side of a resize target is limited to this.
inline constexpr std::uint32_t kMaxResizeSide = 16384;

// The whole image when no pixel has a non-zero alpha.
Box trim_box(ImageView image);

using Transformed = Image;

Transformed transform_image(ImageView image, const Settings& settings);

// The same for the pipeline: nothing when neither step changes the image, so it is not copied.
std::optional<Image> transform_if_needed(ImageView image, const Settings& settings);

}  // namespace ombrisk
