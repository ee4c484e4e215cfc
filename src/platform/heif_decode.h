#pragma once
// HEIC and AVIF decoding through libheif: the only place that knows libheif.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace ombrisk {

struct HeifPixels {
  std::vector<std::uint8_t> rgba;  // straight alpha, rows top to bottom, upright
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct HeifFailure {
  std::string failed_step;  // what the decoder was doing, e.g. "decode the image"
  std::string message;      // the library's own words
};

using HeifDecodeResult = Result<HeifPixels, HeifFailure>;

// Decodes the primary image with the file's rotation and mirroring applied. Images whose RGBA
// buffer, before or after those transformations, would exceed max_rgba_bytes are refused
// before any pixel memory is allocated.
HeifDecodeResult heif_decode_rgba(std::span<const std::uint8_t> file, std::uint64_t max_rgba_bytes);

}  // namespace ombrisk
