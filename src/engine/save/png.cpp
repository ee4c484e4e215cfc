/*
 * Encodes PNGs by wrapping pixels as a raw image and passing it to the lossless optimiser with
 * options chosen by compression; both entry points go through optimize_raw, which prefixes an
 * error from either stage with "png: ".
 */
#include "engine/save/png.h"

#include <cstring>

namespace ombrisk {
namespace {

Result<Bytes> optimize_raw(Result<png::RawImage> raw, Compression compression) {
  if (!raw) return fail("png: " + raw.error());
  auto out = png::optimize(std::move(*raw), png_options(compression));
  if (!out) return fail("png: " + out.error());
  return std::move(*out);
}

}  // namespace

png::OptimizerOptions png_options(Compression compression) {
  png::OptimizerOptions o;
  o.strip = png::StripLevel::Safe;
  o.optimize_alpha = true;
  switch (compression) {
    case Compression::Fast:
      o.preset = 1;
      break;
    case Compression::Better:
      o.preset = 3;
      break;
    case Compression::Best:
      o.preset = 5;
      // Only Best adds Zopfli, with 8 iterations and at most 15 block splits, on top of effort 5.
      o.zopfli = png::ZopfliSettings{.iterations = 8, .max_block_splits = 15};
      break;
  }
  return o;
}

Result<Bytes> encode_png_rgba(Image image, Compression compression) {
  const std::uint32_t width = image.width, height = image.height;
  Pixels clean = std::move(image.rgba);
  // Starts at the first alpha byte and steps one pixel at a time, zeroing the three colour bytes
  // of each fully transparent pixel in the moved-in buffer.
  for (std::size_t i = 3; i < clean.size(); i += 4) {
    if (clean[i] == 0) std::memset(&clean[i - 3], 0, 3);
  }
  return optimize_raw(png::make_raw_image(width, height, png::RawColor::Rgba, {}, std::move(clean)),
                      compression);
}

Result<Bytes> encode_png_indexed(std::uint32_t width, std::uint32_t height,
                                 const std::vector<Rgba>& palette,
                                 std::vector<std::uint8_t> indices, Compression compression) {
  return optimize_raw(
      png::make_raw_image(width, height, png::RawColor::Indexed, palette, std::move(indices)),
      compression);
}

}  // namespace ombrisk
