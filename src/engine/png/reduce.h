#pragma once
// Lossless reductions: the canonical image, its colour facts, and the encodings worth trying.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/image.h"
#include "engine/png/encoding.h"
#include "engine/png/optimizer.h"

namespace ombrisk::png {

// The image's distinct colours when there are at most 256 of them.
struct ColorTable {
  std::vector<Rgba> colors;  // in first-seen (RGBA input) or palette (indexed input) order
  std::vector<std::uint64_t> counts;
  Bytes indices;  // one per pixel, into colors
};

// The input after alpha clean-up, as RGBA, and its colour table when it has one. Palette input
// has the table alone (`rgba` empty): expanding it would cost four bytes a pixel for nothing.
struct SourceImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Pixels rgba;
  std::optional<ColorTable> table;
};

SourceImage make_source(RawImage raw, bool optimize_alpha);

enum class PaletteOrder { Popularity, Luminance, Original };

// Indices into table.colors in their new order: entries with alpha below 255 come first so that
// tRNS stays short.
std::vector<std::uint8_t> palette_order(const ColorTable& table, PaletteOrder order);

struct ReductionPlan {
  bool try_both = false;  // with an 8-bit palette, also try the best non-palette type
  std::vector<PaletteOrder> orders;
};

std::vector<Encoding> reduced_encodings(const SourceImage& source, const ReductionPlan& plan,
                                        bool optimize_alpha);

}  // namespace ombrisk::png
