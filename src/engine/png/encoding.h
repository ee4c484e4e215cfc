#pragma once
// One way of writing an image as PNG: colour type, bit depth, palette or transparent key, and the
// packed unfiltered scanlines.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/image.h"

namespace ombrisk::png {

enum ColorType : std::uint8_t { kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgba = 6 };

struct Encoding {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ColorType color_type = kRgba;
  std::uint8_t bit_depth = 8;
  std::vector<Rgba> palette;  // kIndexed: entries in index order
  std::optional<Rgba> key;    // kGrey/kRgb: the one fully transparent colour (8-bit values)
  Bytes rows;                 // height scanlines of stride() bytes, without filter bytes

  std::size_t stride() const;
  // Bytes per complete pixel as filters see it (at least 1).
  unsigned filter_bpp() const;
};

unsigned channels(ColorType type);

}  // namespace ombrisk::png
