#pragma once
// Writing a resolution into PNG bytes (the pHYs chunk).
#include <span>

#include "engine/image.h"

namespace ombrisk {

Bytes png_with_dpi(std::span<const std::uint8_t> png, double dpi_x, double dpi_y);

}  // namespace ombrisk
