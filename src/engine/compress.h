#pragma once
// The pipeline: compress() = transform (trim, resize) → method → writer → DPI → bytes + stats.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "engine/cancel.h"
#include "engine/image.h"
#include "engine/settings.h"

namespace ombrisk {

struct RenderStats {
  std::uint64_t bytes = 0;
  std::optional<std::uint32_t> colors;
  std::optional<std::uint8_t> quality;
  std::uint64_t millis = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const RenderStats&, const RenderStats&) = default;
};

struct EncodeError {
  enum class Kind { Superseded, QualityTooLow, Message };
  Kind kind = Kind::Message;
  std::string message;

  static EncodeError superseded() { return {Kind::Superseded, {}}; }
  static EncodeError quality_too_low() { return {Kind::QualityTooLow, {}}; }
  static EncodeError text(std::string m) { return {Kind::Message, std::move(m)}; }
  friend bool operator==(const EncodeError&, const EncodeError&) = default;
};

std::string encode_error_string(const EncodeError& e);

struct IndexedImage {
  std::vector<Rgba> palette;          // at most 256 entries
  std::vector<std::uint8_t> indices;  // one per pixel
};
struct OriginalPixels {};
using MethodOutput = std::variant<IndexedImage, Pixels, OriginalPixels>;

struct Encoded {
  Bytes bytes;
  RenderStats stats;
};

// The method step and the writer on an image already transformed. Lossy WebP and AVIF encode
// the pixels directly. `stats.millis` counts from the start of the method step.
Result<Encoded, EncodeError> encode_image(ImageView image, const Settings& settings,
                                          const Cancel& cancel);

// True when the settings keep the source resolution and the output can carry it (PNG).
bool keeps_dpi(const Settings& settings, const std::optional<Dpi>& dpi);

// The one entry of the pipeline. `dpi` is the source's resolution, added when the settings keep
// it; pass nothing to leave it out (a render adds it to its reply, outside the cached bytes).
Result<Encoded, EncodeError> compress(ImageView image, const Settings& settings,
                                      const Cancel& cancel, const std::optional<Dpi>& dpi);

}  // namespace ombrisk
