/*
 * Derives an encoding's row layout from its colour type, bit depth and width.
 */
#include "engine/png/encoding.h"

namespace ombrisk::png {

unsigned channels(ColorType type) {
  switch (type) {
    case kGrey:
    case kIndexed:
      return 1;
    case kGreyAlpha:
      return 2;
    case kRgb:
      return 3;
    case kRgba:
      return 4;
  }
  return 4;
}

std::size_t Encoding::stride() const {
  // Bits are rounded up to whole bytes, so width 5 at 2-bit grey is 10 bits, which takes 2 bytes.
  return (std::size_t{width} * channels(color_type) * bit_depth + 7) / 8;
}

unsigned Encoding::filter_bpp() const {
  const unsigned bits = channels(color_type) * bit_depth;
  return bits < 8 ? 1 : bits / 8;
}

}  // namespace ombrisk::png
