#pragma once
// The lossless PNG optimiser: tries colour-type, bit-depth and palette reductions, filter
// strategies and deflate settings, and keeps the smallest valid PNG of the same visible pixels.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/image.h"
#include "engine/result.h"

namespace ombrisk::png {

// Zopfli's own knobs. Its iterations never stop early on a plateau, so "no limit on iterations
// without improvement" is the only behaviour there is.
struct ZopfliSettings {
  int iterations = 15;
  int max_block_splits = 15;
};

// Which ancillary chunks may be dropped. The optimiser writes only IHDR, PLTE, tRNS, IDAT and
// IEND, so every level currently writes the same chunks.
enum class StripLevel { None, Safe, All };

struct OptimizerOptions {
  int preset = 2;                        // effort 0..6; see preset_plan()
  std::optional<ZopfliSettings> zopfli;  // absent: the preset's own libdeflate levels
  StripLevel strip = StripLevel::Safe;
  bool optimize_alpha = true;  // colours under alpha 0 may change
  unsigned max_threads = 4;    // 0 or 1: everything on the calling thread
};

enum class RawColor { Indexed, Rgba };

// What the caller hands over: 8-bit RGBA pixels, or 8-bit indices into an RGBA palette.
struct RawImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  RawColor color = RawColor::Rgba;
  std::vector<Rgba> palette;  // Indexed only, 1..256 entries
  Bytes data;                 // 4 bytes per pixel (Rgba) or 1 (Indexed), rows top to bottom
};

// Checks sizes and lengths; the texts are the optimiser's own (no prefix).
Result<RawImage> make_raw_image(std::uint32_t width, std::uint32_t height, RawColor color,
                                std::vector<Rgba> palette, Bytes data);

// Takes the image by value: its pixels are released as soon as the reduced encodings exist, so a
// moved-in image is never held twice.
Result<Bytes> optimize(RawImage image, const OptimizerOptions& options);

}  // namespace ombrisk::png
