#pragma once
#include <cstdint>

#include "base/result.h"
#include "engine/image.h"
#include "engine/settings.h"

namespace ombrisk {

// libwebp's lossless effort ("quality" in lossless mode) for each compression.
int webp_lossless_effort(Compression compression);

// Fully transparent pixels are written as 0, 0, 0, 0. Lossless mode ignores quality.
// Errors are "webp: config" or "webp: {}" with libwebp's VP8_ENC_* name.
Result<Bytes> encode_webp(ImageView image, bool lossless, std::uint8_t quality,
                          Compression compression);

}  // namespace ombrisk
