#pragma once
#include <cstdint>
#include <mutex>

#include "engine/compress.h"

namespace ombrisk {

// Held over a whole AVIF encode: at most one runs at a time in the process.
std::mutex& avif_encode_lock();

// AV1 encoder speed (1 slowest .. 10 fastest) for each compression.
int avif_speed(Compression compression);

// AV1 quantizer 0..255 (0 is lossless) for a quality 1..100; lower qualities are taken as 1.
std::uint8_t avif_quantizer(std::uint8_t quality);

// Takes the lock, checks staleness, encodes 10-bit YCbCr (BT.601), with an alpha plane only
// when some pixel is not fully opaque. Fully transparent pixels are written as 0, 0, 0, 0.
// Errors: Superseded or "avif: {}".
Result<Bytes, EncodeError> encode_avif(ImageView image, const Settings& settings,
                                       const Cancel& cancel);

}  // namespace ombrisk
