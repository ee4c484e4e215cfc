#pragma once
#include <cstdint>

#include "engine/image.h"

namespace ombrisk {

// Distinct RGBA colours of the whole source; every fully transparent pixel is one colour.
std::uint64_t count_colors_blocking(const Pixels& pixels);

}  // namespace ombrisk
