#pragma once
#include <cstdint>

#include "engine/image.h"
#include "engine/result.h"
#include "engine/settings.h"

namespace ombrisk {

// Errors are "webp: config" or "webp: {}".
Result<Bytes> encode_webp(const Pixels& pixels, std::uint32_t width, std::uint32_t height,
                          bool lossless, std::uint8_t quality, Compression compression);

}  // namespace ombrisk
