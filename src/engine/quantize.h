/*
 * Declares the step that reduces RGBA pixels to an IndexedImage plus an optional quality byte, or
 * fails with an EncodeError; settings, generation and ticket are passed in with them.
 */
#pragma once
// The "pngquant" method step: libimagequant palette quantization.
#include <cstdint>

#include "engine/encode.h"

namespace ombrisk {

struct QuantizeResult {
  IndexedImage image;
  std::optional<std::uint8_t> quality;
};

Result<QuantizeResult, EncodeError> quantize_pixels(const Pixels& pixels, std::uint32_t width,
                                                    std::uint32_t height, const Settings& settings,
                                                    const SharedGeneration& generation,
                                                    std::uint64_t ticket);

}  // namespace ombrisk
