/*
 * Runs one render from source pixels to encoded bytes. compress applies any trim or resize, and
 * encode_image picks a path by format. For PNG and lossless WebP the chosen method's output goes
 * to a writer, and compress may then add the source DPI. The Cancel token is checked after the
 * blur and after the method step, and is also passed to the quantizer and the AVIF encoder. A
 * cancelled render returns Superseded instead of bytes.
 */
#include "engine/compress.h"

#include <chrono>
#include <string>
#include <utility>

#include "engine/methods/blurize.h"
#include "engine/methods/lossy.h"
#include "engine/methods/posterize.h"
#include "engine/methods/quantize.h"
#include "engine/save/avif.h"
#include "engine/save/dpi.h"
#include "engine/save/png.h"
#include "engine/save/webp.h"
#include "engine/settings_label.h"
#include "engine/transform/transform.h"

namespace ombrisk {
namespace {

using Clock = std::chrono::steady_clock;

// Holds what the method produced plus its stats. colors is the palette size, the posterize levels
// or the lossy tolerance; quality comes only from the quantizer.
struct MethodStep {
  MethodOutput output;
  std::optional<std::uint32_t> colors;
  std::optional<std::uint8_t> quality;
};

Pixels zero_transparent(PixelSpan pixels) {
  Pixels out(pixels.begin(), pixels.end());
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
    // Fully transparent pixels get RGB 0, so they all share one value. A trailing partial pixel
    // (size not a multiple of 4) is left as is.
    if (out[i + 3] == 0) out[i] = out[i + 1] = out[i + 2] = 0;
  }
  return out;
}

Result<MethodStep, EncodeError> run_method(ImageView image, const Settings& s,
                                           const Cancel& cancel) {
  switch (s.method) {
    case Method::Pngquant: {
      auto q = quantize_pixels(image, s, cancel);
      if (!q) return Err{q.error()};
      const auto colors = static_cast<std::uint32_t>(q->image.palette.size());
      return MethodStep{std::move(q->image), colors, q->quality};
    }
    case Method::Posterize: {
      const std::uint32_t levels = posterize_levels(s);
      return MethodStep{posterize_pixels(image, levels, s.dither, s.dither_level), levels,
                        std::nullopt};
    }
    case Method::Blurize: {
      const BlurAmounts amounts = blurize_amounts(s);
      Pixels blurred = selective_blur(image, amounts.threshold);
      // Checked between the blur and the posterize pass, so a stale render skips the second pass.
      if (cancel.cancelled()) return Err{EncodeError::superseded()};
      return MethodStep{posterize_pixels({blurred, image.width(), image.height()}, amounts.levels,
                                         s.dither, s.dither_level),
                        amounts.levels, std::nullopt};
    }
    case Method::Lossy: {
      const std::uint8_t t = lossy_tolerance(s);
      // A tolerance of 0 runs no Paeth quantizing; it only clears the colour of transparent
      // pixels.
      Pixels out = t == 0 ? zero_transparent(image.rgba()) : paeth_quantize(image, t);
      return MethodStep{std::move(out), std::uint32_t{t}, std::nullopt};
    }
    case Method::Original:
      // There is no method output, so the writers encode the input pixels themselves.
      return MethodStep{OriginalPixels{}, std::nullopt, std::nullopt};
  }
  // Reached only for a Method value outside the listed cases.
  return Err{EncodeError::text("unknown method")};
}

Pixels expand_palette(const IndexedImage& image) {
  Pixels out;
  out.reserve(image.indices.size() * 4);
  for (std::uint8_t i : image.indices) {
    // An index past the palette's end gives transparent black instead of reading out of range.
    const Rgba c = i < image.palette.size() ? image.palette[i] : Rgba{0, 0, 0, 0};
    out.insert(out.end(), {c.r, c.g, c.b, c.a});
  }
  return out;
}

// Takes the method output: its pixels or indices move into the writer, which frees them early.
Result<Bytes> write_png(MethodOutput&& output, ImageView input, Compression compression) {
  const std::uint32_t width = input.width(), height = input.height();
  if (auto* indexed = std::get_if<IndexedImage>(&output)) {
    return encode_png_indexed(width, height, indexed->palette, std::move(indexed->indices),
                              compression);
  }
  if (auto* rgba = std::get_if<Pixels>(&output)) {
    return encode_png_rgba({std::move(*rgba), width, height}, compression);
  }
  // For OriginalPixels, the input's pixels are copied into the writer's argument.
  return encode_png_rgba({Pixels(input.rgba().begin(), input.rgba().end()), width, height},
                         compression);
}

Result<Bytes> write_lossless_webp(const MethodOutput& output, ImageView input,
                                  Compression compression) {
  // Lossless mode ignores the quality.
  constexpr std::uint8_t kUnusedQuality = 100;
  if (const auto* indexed = std::get_if<IndexedImage>(&output)) {
    // The WebP writer takes RGBA, so a palette image is first expanded to 4 bytes per index.
    const Pixels expanded = expand_palette(*indexed);
    return encode_webp({expanded, input.width(), input.height()}, true, kUnusedQuality,
                       compression);
  }
  const auto* rgba = std::get_if<Pixels>(&output);
  return encode_webp(rgba ? ImageView(*rgba, input.width(), input.height()) : input, true,
                     kUnusedQuality, compression);
}

std::uint64_t elapsed_millis(Clock::time_point start) {
  const auto elapsed = Clock::now() - start;
  // A negative duration gives 0 instead of wrapping in the unsigned cast.
  if (elapsed.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

Encoded finish(Bytes bytes, std::optional<std::uint32_t> colors,
               std::optional<std::uint8_t> quality, std::uint32_t width, std::uint32_t height,
               Clock::time_point start) {
  Encoded out;
  out.stats.bytes = bytes.size();
  out.stats.colors = colors;
  out.stats.quality = quality;
  out.stats.width = width;
  out.stats.height = height;
  out.bytes = std::move(bytes);
  // Read last, so the time covers all the work before finish returns.
  out.stats.millis = elapsed_millis(start);
  return out;
}

}  // namespace

std::string encode_error_string(const EncodeError& e) {
  switch (e.kind) {
    case EncodeError::Kind::Superseded:
      return "superseded";
    case EncodeError::Kind::QualityTooLow:
      return "quality-too-low";
    case EncodeError::Kind::Message:
      return e.message;
  }
  // Fallback for a kind outside the enum's three values.
  return e.message;
}

Result<Encoded, EncodeError> encode_image(ImageView image, const Settings& settings,
                                          const Cancel& cancel) {
  const Clock::time_point start = Clock::now();
  const std::uint32_t width = image.width(), height = image.height();

  // Lossy WebP and AVIF encode the input directly; the method is not used.
  if (settings.format == Format::Webp && settings.lossy) {
    // Passing false selects lossy mode. These outputs report no colors or quality.
    auto webp = encode_webp(image, false, settings.quality, settings.compression);
    if (!webp) return Err{EncodeError::text(webp.error())};
    return finish(std::move(*webp), std::nullopt, std::nullopt, width, height, start);
  }
  if (settings.format == Format::Avif) {
    auto avif = encode_avif(image, settings, cancel);
    if (!avif) return Err{avif.error()};
    return finish(std::move(*avif), std::nullopt, std::nullopt, width, height, start);
  }

  auto step = run_method(image, settings, cancel);
  if (!step) return Err{step.error()};
  // A cancel during the method step stops here, before any bytes are written.
  if (cancel.cancelled()) return Err{EncodeError::superseded()};

  Result<Bytes> written = settings.format == Format::Png
                              ? write_png(std::move(step->output), image, settings.compression)
                              : write_lossless_webp(step->output, image, settings.compression);
  if (!written) return Err{EncodeError::text(written.error())};
  const auto colors = step->colors;
  const auto quality = step->quality;
  step->output = OriginalPixels{};  // the method output is released before the clock is read
  return finish(std::move(*written), colors, quality, width, height, start);
}

bool keeps_dpi(const Settings& settings, const std::optional<Dpi>& dpi) {
  return settings.keep_dpi && settings.format == Format::Png && dpi.has_value();
}

Result<Encoded, EncodeError> compress(ImageView image, const Settings& settings,
                                      const Cancel& cancel, const std::optional<Dpi>& dpi) {
  // Held in a named optional so the transformed image outlives the view taken of it. When nothing
  // needs transforming, the source is used directly.
  const std::optional<Image> transformed = transform_if_needed(image, settings);
  const ImageView input = transformed ? transformed->view() : image;
  auto encoded = encode_image(input, settings, cancel);
  // Errors, and outputs that carry no DPI, go back unchanged.
  if (!encoded || !keeps_dpi(settings, dpi)) return encoded;
  encoded->bytes = png_with_dpi(encoded->bytes, dpi->x, dpi->y);
  // The byte count is updated because the DPI data changes the size.
  encoded->stats.bytes = encoded->bytes.size();
  return encoded;
}

}  // namespace ombrisk
