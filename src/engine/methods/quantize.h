#pragma once
// The "pngquant" method step: libimagequant palette quantization.
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/compress.h"

namespace ombrisk {

struct QuantizeResult {
  IndexedImage image;
  std::optional<std::uint8_t> quality;  // absent when the library gives no figure
};

// The progress callback handed to libimagequant. The library may call it from its worker
// threads, so it only reads the counter. `on_progress` (empty in the product) runs first on
// every call, so that a test can move the counter while the library is working.
struct QuantizeProgress {
  Cancel cancel;
  std::function<void(float percent)> on_progress;

  // True while the library should go on.
  bool keep_going(float percent) const;
};

Result<QuantizeResult, EncodeError> quantize_pixels(
    ImageView image, const Settings& settings, const Cancel& cancel,
    std::function<void(float percent)> on_progress = {});

}  // namespace ombrisk
