/*
 * Encodes pixel buffers given with their width and height. encode_image sends lossy WebP and AVIF
 * straight to their encoders. Otherwise it runs the method step and hands the output to the PNG or
 * lossless WebP writer, returning the bytes with their stats. A render is stale once the shared
 * generation no longer holds its ticket; this is checked after the blur and after the method step.
 * The generation and ticket also go to the quantizer and the AVIF encoder.
 */
#include "engine/encode.h"

#include <chrono>
#include <string>
#include <utility>

#include "engine/avif_output.h"
#include "engine/paeth_filter.h"
#include "engine/png_output.h"
#include "engine/posterize.h"
#include "engine/quantize.h"
#include "engine/selective_blur.h"
#include "engine/settings_label.h"
#include "engine/webp_output.h"

namespace ombrisk {
namespace {

using Clock = std::chrono::steady_clock;

// The method's output with its stat values: palette size, levels or tolerance as colors, and the
// quantizer's quality.
struct MethodStep {
  MethodOutput output;
  std::optional<std::uint32_t> colors;
  std::optional<std::uint8_t> quality;
};

Pixels zero_transparent(const Pixels& pixels) {
  Pixels out = pixels;
  // A pixel whose alpha is 0 has its colour cleared to black. Bytes after the last whole pixel
  // stay untouched.
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
    if (out[i + 3] == 0) out[i] = out[i + 1] = out[i + 2] = 0;
  }
  return out;
}

Result<MethodStep, EncodeError> run_method(const Pixels& pixels, std::uint32_t width,
                                           std::uint32_t height, const Settings& s,
                                           const SharedGeneration& generation,
                                           std::uint64_t ticket) {
  // The quantizer and the writers report a mismatch in their own words; the pixel filters
  // must not be handed one at all.
  const bool filter =
      s.method == Method::Posterize || s.method == Method::Blurize || s.method == Method::Lossy;
  // The size is computed in 64 bits, so 65536 × 65536 × 4 does not wrap. A 2 × 3 image must have
  // exactly 24 bytes.
  if (filter && pixels.size() != std::uint64_t{width} * height * 4) {
    return Err{EncodeError::text("pixels: buffer does not match the image size")};
  }
  switch (s.method) {
    case Method::Pngquant: {
      // The quantizer's errors pass through unchanged, and its palette size becomes the colors
      // stat.
      auto q = quantize_pixels(pixels, width, height, s, generation, ticket);
      if (!q) return Err{q.error()};
      const auto colors = static_cast<std::uint32_t>(q->image.palette.size());
      return MethodStep{std::move(q->image), colors, q->quality};
    }
    case Method::Posterize: {
      const std::uint32_t levels = posterize_levels(s);
      return MethodStep{posterize_pixels(pixels, width, height, levels, s.dither, s.dither_level),
                        levels, std::nullopt};
    }
    case Method::Blurize: {
      const BlurAmounts amounts = blurize_amounts(s);
      Pixels blurred = selective_blur(pixels, width, height, amounts.threshold);
      // When the render is stale after the blur, the posterize pass is skipped.
      if (is_stale(*generation, ticket)) return Err{EncodeError::superseded()};
      return MethodStep{
          posterize_pixels(blurred, width, height, amounts.levels, s.dither, s.dither_level),
          amounts.levels, std::nullopt};
    }
    case Method::Lossy: {
      const std::uint8_t t = lossy_tolerance(s);
      // With tolerance 0 the pixels are copied and only the transparent ones change.
      Pixels out = t == 0 ? zero_transparent(pixels) : paeth_quantize(pixels, width, height, t);
      return MethodStep{std::move(out), std::uint32_t{t}, std::nullopt};
    }
    case Method::Original:
      return MethodStep{OriginalPixels{}, std::nullopt, std::nullopt};
  }
  // Only an out-of-range Method value gets here.
  return Err{EncodeError::text("unknown method")};
}

Pixels expand_palette(const IndexedImage& image) {
  Pixels out;
  out.reserve(image.indices.size() * 4);
  for (std::uint8_t i : image.indices) {
    // Indices beyond the palette map to transparent black.
    const Rgba c = i < image.palette.size() ? image.palette[i] : Rgba{0, 0, 0, 0};
    out.insert(out.end(), {c.r, c.g, c.b, c.a});
  }
  return out;
}

// Takes the method output: its pixels or indices move into the writer, which frees them early.
Result<Bytes> write_png(MethodOutput&& output, const Pixels& input, std::uint32_t width,
                        std::uint32_t height, Compression compression) {
  if (auto* indexed = std::get_if<IndexedImage>(&output)) {
    return encode_png_indexed(width, height, indexed->palette, std::move(indexed->indices),
                              compression);
  }
  if (auto* rgba = std::get_if<Pixels>(&output)) {
    // The method's pixels move into the writer.
    return encode_png_rgba(width, height, std::move(*rgba), compression);
  }
  // There is no method output, so the input itself is encoded.
  return encode_png_rgba(width, height, input, compression);
}

Result<Bytes> write_lossless_webp(const MethodOutput& output, const Pixels& input,
                                  std::uint32_t width, std::uint32_t height,
                                  Compression compression) {
  // Lossless mode ignores the quality.
  constexpr std::uint8_t kUnusedQuality = 100;
  if (const auto* indexed = std::get_if<IndexedImage>(&output)) {
    // Lossless WebP needs RGBA, so palette indices expand to 4 bytes each.
    return encode_webp(expand_palette(*indexed), width, height, true, kUnusedQuality, compression);
  }
  const auto* rgba = std::get_if<Pixels>(&output);
  return encode_webp(rgba ? *rgba : input, width, height, true, kUnusedQuality, compression);
}

std::uint64_t elapsed_millis(Clock::time_point start) {
  const auto elapsed = Clock::now() - start;
  // Guards the unsigned cast against a negative duration.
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
  // millis is taken after the other fields are set, as the last work of the render.
  out.stats.millis = elapsed_millis(start);
  return out;
}

}  // namespace

// A fresh counter starting at 0, held by shared pointer for the renders that take tickets from it.
SharedGeneration new_generation_cell() { return std::make_shared<GenerationCounter>(0); }

std::string encode_error_string(const EncodeError& e) {
  switch (e.kind) {
    case EncodeError::Kind::Superseded:
      return "superseded";
    case EncodeError::Kind::QualityTooLow:
      return "quality-too-low";
    case EncodeError::Kind::Message:
      return e.message;
  }
  // Used only if the kind is none of the three cases.
  return e.message;
}

Result<Encoded, EncodeError> encode_image(const Pixels& pixels, std::uint32_t width,
                                          std::uint32_t height, const Settings& settings,
                                          const SharedGeneration& generation,
                                          std::uint64_t ticket) {
  const Clock::time_point start = Clock::now();

  // Lossy WebP and AVIF encode the input directly; the method is not used.
  if (settings.format == Format::Webp && settings.lossy) {
    // For lossy WebP the method is skipped, and no colors or quality are reported.
    auto webp = encode_webp(pixels, width, height, false, settings.quality, settings.compression);
    if (!webp) return Err{EncodeError::text(webp.error())};
    return finish(std::move(*webp), std::nullopt, std::nullopt, width, height, start);
  }
  if (settings.format == Format::Avif) {
    // AVIF uses the same generation and ticket, and its errors are already EncodeErrors.
    auto avif = encode_avif(pixels, width, height, settings, *generation, ticket);
    if (!avif) return Err{avif.error()};
    return finish(std::move(*avif), std::nullopt, std::nullopt, width, height, start);
  }

  auto step = run_method(pixels, width, height, settings, generation, ticket);
  if (!step) return Err{step.error()};
  // Stale work is dropped here, before the writer spends time on it.
  if (is_stale(*generation, ticket)) return Err{EncodeError::superseded()};

  Result<Bytes> written =
      settings.format == Format::Png
          ? write_png(std::move(step->output), pixels, width, height, settings.compression)
          : write_lossless_webp(step->output, pixels, width, height, settings.compression);
  if (!written) return Err{EncodeError::text(written.error())};
  // The stats are copied out before the output is released on the next line.
  const auto colors = step->colors;
  const auto quality = step->quality;
  step->output = OriginalPixels{};  // the method output is released before the clock is read
  return finish(std::move(*written), colors, quality, width, height, start);
}

}  // namespace ombrisk
