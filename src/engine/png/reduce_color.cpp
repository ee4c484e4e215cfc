// Colour-type and bit-depth reductions: which lossless encodings of the source to try.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>

#include "engine/png/reduce.h"

namespace ombrisk::png {
namespace {

// What decides the reductions, gathered in one pass over the pixels.
struct ColorFacts {
  bool opaque = true;
  bool binary_alpha = true;  // every alpha is 0 or 255
  bool grey = true;          // every pixel has r == g == b
  // Smallest grey depth (1, 2, 4 or 8) that holds the grey of every pixel with nonzero alpha; it
  // starts at 1 and only grows.
  unsigned visible_grey_depth = 1;
  std::optional<Rgba> transparent;  // the colour of alpha-0 pixels when they share one
  // Set when alpha-0 pixels have more than one RGBA value, so no single key colour covers them
  // all.
  bool several_transparent = false;
  // Bit v is set when some fully opaque pixel has grey v; such a value cannot serve as a
  // transparent key.
  std::bitset<256> opaque_greys;
};

// Levels at depth d are the multiples of 255/(2^d-1), so this returns the smallest depth that has
// v as a level: 170 = 2·85 gives 2, 34 = 2·17 gives 4, and 0 or 255 gives 1.
unsigned grey_depth(std::uint8_t v) {
  if (v % 255 == 0) return 1;
  if (v % 85 == 0) return 2;
  if (v % 17 == 0) return 4;
  return 8;
}

// Step between adjacent levels: depth 1 gives 255, 2 gives 85, 4 gives 17 and 8 gives 1. Dividing
// a grey by it gives the packed level.
unsigned grey_scale(unsigned depth) { return 255 / ((1u << depth) - 1); }

ColorFacts facts_of(const Pixels& rgba) {
  ColorFacts f;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const std::uint8_t r = rgba[i], g = rgba[i + 1], b = rgba[i + 2], a = rgba[i + 3];
    const bool is_grey = r == g && g == b;
    f.grey = f.grey && is_grey;
    if (a == 255) {
      if (is_grey) f.opaque_greys.set(r);
    } else {
      f.opaque = false;
      if (a != 0) f.binary_alpha = false;
    }
    // Alpha-0 pixels do not raise the visible depth, because a key or an alpha channel stands in
    // for them.
    if (a == 0) {
      const Rgba c{r, g, b, a};
      if (!f.transparent) {
        f.transparent = c;
      } else if (!(*f.transparent == c)) {
        f.several_transparent = true;
      }
    } else if (is_grey) {
      f.visible_grey_depth = std::max(f.visible_grey_depth, grey_depth(r));
    }
  }
  return f;
}

// A tRNS key can replace alpha only when some pixels are transparent, every alpha is 0 or 255, and
// all alpha-0 pixels share one RGBA value.
bool single_key_possible(const ColorFacts& f) {
  return !f.opaque && f.binary_alpha && f.transparent && !f.several_transparent;
}

// The transparent grey key and the depth it needs, or nothing when every level is taken.
std::optional<std::pair<unsigned, std::uint8_t>> grey_key(const ColorFacts& f,
                                                          bool optimize_alpha) {
  // Without alpha optimisation the transparent grey must be kept as it is. It fails as a key if an
  // opaque pixel uses it, and the depth must hold it as well: opaque 0 and 255 with transparent
  // 128 give depth 8.
  if (!optimize_alpha) {
    const std::uint8_t v = f.transparent->r;
    if (f.opaque_greys.test(v)) return std::nullopt;
    return std::pair{std::max(f.visible_grey_depth, grey_depth(v)), v};
  }
  // With alpha optimisation any free level will do, so depths are searched from the visible depth
  // upward. With opaque 0 and 255, depth 1 is full, and depth 2 yields key 85.
  for (unsigned d = f.visible_grey_depth; d <= 8; d *= 2) {
    const unsigned scale = grey_scale(d);
    for (unsigned level = 0; level < (1u << d); ++level) {
      if (!f.opaque_greys.test(level * scale)) {
        return std::pair{d, static_cast<std::uint8_t>(level * scale)};
      }
    }
  }
  // Reached only when all 256 greys occur opaque.
  return std::nullopt;
}

bool opaque_black_used(const Pixels& rgba) {
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    if (rgba[i + 3] == 255 && (rgba[i] | rgba[i + 1] | rgba[i + 2]) == 0) return true;
  }
  return false;
}

std::optional<Rgba> rgb_key(const Pixels& rgba, const ColorFacts& f, bool optimize_alpha) {
  // Black is the usual free colour; the full search below is needed only when it is taken.
  if (optimize_alpha && !opaque_black_used(rgba)) return Rgba{0, 0, 0, 0};
  std::vector<std::uint64_t> used(1u << 18);  // one bit per 24-bit colour
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    // Only opaque pixels mark colours, so the key may share its RGB with the transparent pixels
    // alone.
    if (rgba[i + 3] != 255) continue;
    const std::uint32_t c = rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16;
    // Red is the low byte of c, so r=1, g=0, b=0 gives c=1: word 0, bit 1.
    used[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
  auto is_used = [&](std::uint32_t c) { return (used[c >> 6] >> (c & 63)) & 1; };
  // Without alpha optimisation the transparent pixels' own RGB must be the key, and it can be used
  // only when no opaque pixel has it.
  if (!optimize_alpha) {
    const Rgba t = *f.transparent;
    if (is_used(t.r | t.g << 8 | t.b << 16)) return std::nullopt;
    return t;
  }
  // Full words are skipped, so the scan returns the lowest unused packed value, with alpha 0.
  for (std::uint32_t w = 0; w < used.size(); ++w) {
    if (used[w] == ~std::uint64_t{0}) continue;
    for (std::uint32_t bit = 0; bit < 64; ++bit) {
      const std::uint32_t c = w << 6 | bit;
      if (!is_used(c)) {
        return Rgba{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                    static_cast<std::uint8_t>(c >> 16), 0};
      }
    }
  }
  // Reached only when all 2^24 RGB values occur opaque.
  return std::nullopt;
}

// Writes values of `depth` bits, most significant first; `value(i)` gives pixel i of a row.
template <class F>
void pack_rows(Encoding& e, unsigned depth, F value) {
  const std::size_t stride = e.stride();
  // Rows start zeroed because sub-byte values are ORed in, and any padding bits at a row's end
  // must stay zero.
  e.rows.assign(stride * e.height, 0);
  const std::size_t per_byte = 8 / depth;
  for (std::uint32_t y = 0; y < e.height; ++y) {
    std::uint8_t* row = &e.rows[y * stride];
    const std::size_t base = std::size_t{y} * e.width;
    if (depth == 8) {
      for (std::uint32_t x = 0; x < e.width; ++x) row[x] = value(base + x);
      continue;
    }
    for (std::uint32_t x = 0; x < e.width; ++x) {
      // At depth 2, four pixels share a byte: x=0 shifts by 6, x=3 by 0, and x=4 starts the next
      // byte at shift 6.
      const unsigned shift = 8 - depth * (x % per_byte + 1);
      row[x / per_byte] |= static_cast<std::uint8_t>(value(base + x) << shift);
    }
  }
}

Encoding blank(const SourceImage& s, ColorType type, unsigned depth) {
  Encoding e;
  e.width = s.width;
  e.height = s.height;
  e.color_type = type;
  e.bit_depth = static_cast<std::uint8_t>(depth);
  return e;
}

// Reads only the red byte, since grey pixels have r == g == b. Transparent pixels take the key's
// grey, and v / scale gives the level: 170 at depth 2 is stored as 2.
Encoding grey_encoding(const SourceImage& s, const Pixels& p, unsigned depth,
                       std::optional<Rgba> key) {
  Encoding e = blank(s, kGrey, depth);
  e.key = key;
  const unsigned scale = grey_scale(depth);
  const std::uint8_t key_value = key ? key->r : 0;
  pack_rows(e, depth, [&](std::size_t i) {
    const std::uint8_t v = (key && p[4 * i + 3] == 0) ? key_value : p[4 * i];
    return static_cast<std::uint8_t>(v / scale);
  });
  return e;
}

// Always 8-bit: the red byte as grey, followed by alpha.
Encoding grey_alpha_encoding(const SourceImage& s, const Pixels& p) {
  Encoding e = blank(s, kGreyAlpha, 8);
  const std::size_t n = std::size_t{s.width} * s.height;
  e.rows.resize(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    e.rows[2 * i] = p[4 * i];
    e.rows[2 * i + 1] = p[4 * i + 3];
  }
  return e;
}

// Alpha is dropped, and alpha-0 pixels take the key's RGB, so that the tRNS match marks exactly
// them as transparent.
Encoding rgb_encoding(const SourceImage& s, const Pixels& pixels, std::optional<Rgba> key) {
  Encoding e = blank(s, kRgb, 8);
  e.key = key;
  const std::size_t n = std::size_t{s.width} * s.height;
  e.rows.resize(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = &pixels[4 * i];
    std::uint8_t* q = &e.rows[3 * i];
    if (key && p[3] == 0) {
      q[0] = key->r;
      q[1] = key->g;
      q[2] = key->b;
    } else {
      std::memcpy(q, p, 3);
    }
  }
  return e;
}

Encoding rgba_encoding(const SourceImage& s, const Pixels& pixels) {
  Encoding e = blank(s, kRgba, 8);
  e.rows = pixels;
  return e;
}

// Smallest index depth for this many entries: 5 colours need 4 bits, 17 need 8.
unsigned palette_depth(std::size_t colors) {
  if (colors <= 2) return 1;
  if (colors <= 4) return 2;
  if (colors <= 16) return 4;
  return 8;
}

// order[k] is an old table index; new_index inverts it so each pixel's old index becomes its
// position k. Each old index must appear in order, as palette_order's permutation ensures.
Encoding palette_encoding(const SourceImage& s, const std::vector<std::uint8_t>& order) {
  const ColorTable& t = *s.table;
  Encoding e = blank(s, kIndexed, palette_depth(t.colors.size()));
  std::array<std::uint8_t, 256> new_index{};
  for (std::size_t k = 0; k < order.size(); ++k) {
    new_index[order[k]] = static_cast<std::uint8_t>(k);
    e.palette.push_back(t.colors[order[k]]);
  }
  pack_rows(e, e.bit_depth, [&](std::size_t i) { return new_index[t.indices[i]]; });
  return e;
}

// The smallest non-palette type that keeps every pixel, decided from the colours alone.
struct DirectChoice {
  ColorType type = kRgba;
  unsigned depth = 8;
  std::optional<Rgba> key;
};

// Tried in this order: opaque grey at its visible depth, keyed grey, grey+alpha, opaque RGB, keyed
// RGB, and finally RGBA.
DirectChoice direct_choice(const Pixels& colors, const ColorFacts& f, bool optimize_alpha) {
  if (f.grey) {
    if (f.opaque) return {kGrey, f.visible_grey_depth, std::nullopt};
    if (single_key_possible(f)) {
      if (auto k = grey_key(f, optimize_alpha)) {
        return {kGrey, k->first, Rgba{k->second, k->second, k->second, 0}};
      }
    }
    return {kGreyAlpha, 8, std::nullopt};
  }
  if (f.opaque) return {kRgb, 8, std::nullopt};
  if (single_key_possible(f)) {
    if (auto k = rgb_key(colors, f, optimize_alpha)) return {kRgb, 8, k};
  }
  return {kRgba, 8, std::nullopt};
}

Encoding direct_encoding(const SourceImage& s, const DirectChoice& c) {
  // Palette input keeps no RGBA copy; it is expanded only for the one encoding that needs it.
  Pixels expanded;
  if (s.rgba.empty() && s.table) {
    const ColorTable& t = *s.table;
    expanded.resize(t.indices.size() * 4);
    for (std::size_t i = 0; i < t.indices.size(); ++i) {
      std::memcpy(&expanded[4 * i], &t.colors[t.indices[i]], 4);
    }
  }
  // Palette input uses the expanded copy; RGBA input uses the source pixels.
  const Pixels& pixels = s.rgba.empty() ? expanded : s.rgba;
  switch (c.type) {
    case kGrey:
      return grey_encoding(s, pixels, c.depth, c.key);
    case kGreyAlpha:
      return grey_alpha_encoding(s, pixels);
    case kRgb:
      return rgb_encoding(s, pixels, c.key);
    default:
      return rgba_encoding(s, pixels);
  }
}

// Each distinct colour once, as RGBA pixels: every colour fact depends only on this set.
Pixels distinct_colors(const ColorTable& t) {
  Pixels out(t.colors.size() * 4);
  for (std::size_t i = 0; i < t.colors.size(); ++i) std::memcpy(&out[4 * i], &t.colors[i], 4);
  return out;
}

}  // namespace

std::vector<Encoding> reduced_encodings(const SourceImage& s, const ReductionPlan& plan,
                                        bool optimize_alpha) {
  // With a table, the facts come from at most 256 distinct colours rather than every pixel.
  // Without one (more than 256 colours), only the direct encoding is built.
  const Pixels colors = s.table ? distinct_colors(*s.table) : Pixels();
  const Pixels& set = s.table ? colors : s.rgba;
  const ColorFacts facts = facts_of(set);
  const DirectChoice direct = direct_choice(set, facts, optimize_alpha);
  std::vector<Encoding> out;
  if (!s.table) {
    out.push_back(direct_encoding(s, direct));
    return out;
  }
  const unsigned palette_bits = palette_depth(s.table->colors.size());
  const unsigned direct_bits = channels(direct.type) * direct.depth;
  // Grey needs no PLTE, so at equal depth it wins outright.
  if (direct.type == kGrey && direct_bits <= palette_bits) {
    out.push_back(direct_encoding(s, direct));
    return out;
  }
  // Orders that turn out identical are kept once, so they are not encoded twice.
  std::vector<std::vector<std::uint8_t>> orders;
  for (PaletteOrder o : plan.orders) {
    auto order = palette_order(*s.table, o);
    if (std::find(orders.begin(), orders.end(), order) == orders.end()) {
      orders.push_back(std::move(order));
    }
  }
  for (const auto& order : orders) out.push_back(palette_encoding(s, order));
  // The direct type is also tried alongside an 8-bit palette, where the palette is largest.
  if (plan.try_both && palette_bits == 8) out.push_back(direct_encoding(s, direct));
  return out;
}

}  // namespace ombrisk::png
