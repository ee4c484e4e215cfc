// The canonical source image and palette orderings.
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "engine/png/reduce.h"

namespace ombrisk::png {
namespace {

// RGBA as one 32-bit key with red in the low byte, used to find equal palette entries.
std::uint32_t pack(Rgba c) {
  return std::uint32_t{c.r} | std::uint32_t{c.g} << 8 | std::uint32_t{c.b} << 16 |
         std::uint32_t{c.a} << 24;
}

Rgba pixel_at(const Pixels& p, std::size_t i) {
  return {p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]};
}

// Open-addressing set of at most 256 colours; 1024 slots keep probes short.
class ColorIndex {
 public:
  // Index of c, adding it; -1 once a 257th colour appears.
  int find_or_add(std::uint32_t key, std::vector<Rgba>& colors, Rgba c) {
    // Multiplicative hash whose top 10 bits pick one of 1024 slots, with linear probing that wraps
    // through & 1023. With at most 256 entries, an empty slot is always reached.
    std::uint32_t slot = (key * 2654435761u) >> 22;
    while (true) {
      Slot& s = slots_[slot];
      if (s.index < 0) {
        if (colors.size() == 256) return -1;
        s.key = key;
        s.index = static_cast<int>(colors.size());
        colors.push_back(c);
        return s.index;
      }
      if (s.key == key) return s.index;
      slot = (slot + 1) & 1023;
    }
  }

 private:
  struct Slot {
    std::uint32_t key = 0;
    int index = -1;
  };
  std::array<Slot, 1024> slots_{};
};

// Pixels repeating the previous colour reuse its index without a lookup. Returns nothing once a
// 257th colour appears; counts are tallied after all indices are known.
std::optional<ColorTable> table_of_rgba(const Pixels& rgba) {
  const std::size_t n = rgba.size() / 4;
  ColorTable table;
  table.indices.resize(n);
  ColorIndex index;
  std::uint32_t last_key = 0;
  int last = -1;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t key;
    std::memcpy(&key, &rgba[4 * i], 4);
    if (last < 0 || key != last_key) {
      last = index.find_or_add(key, table.colors, pixel_at(rgba, i));
      if (last < 0) return std::nullopt;
      last_key = key;
    }
    table.indices[i] = static_cast<std::uint8_t>(last);
  }
  table.counts.assign(table.colors.size(), 0);
  for (std::uint8_t v : table.indices) ++table.counts[v];
  return table;
}

// Unused entries never enter the table, and equal entries share one index. With alpha
// optimisation, all alpha-0 entries become 0,0,0,0 first and so merge. remap needs every index to
// lie inside the palette, as check() requires before optimising.
SourceImage source_of_indexed(const RawImage& raw, bool optimize_alpha) {
  SourceImage src{raw.width, raw.height, {}, ColorTable{}};
  ColorTable& table = *src.table;
  std::array<bool, 256> used{};
  for (std::uint8_t v : raw.data) used[v] = true;
  // Merge equal entries and drop unused ones, keeping the palette's order.
  std::array<std::uint8_t, 256> remap{};
  ColorIndex index;
  for (std::size_t e = 0; e < raw.palette.size(); ++e) {
    if (!used[e]) continue;
    Rgba c = raw.palette[e];
    if (optimize_alpha && c.a == 0) c = {0, 0, 0, 0};
    remap[e] = static_cast<std::uint8_t>(index.find_or_add(pack(c), table.colors, c));
  }
  const std::size_t n = raw.data.size();
  table.indices.resize(n);
  table.counts.assign(table.colors.size(), 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t v = remap[raw.data[i]];
    table.indices[i] = v;
    ++table.counts[v];
  }
  return src;
}

}  // namespace

SourceImage make_source(RawImage raw, bool optimize_alpha) {
  if (raw.color == RawColor::Indexed) return source_of_indexed(raw, optimize_alpha);
  SourceImage src{raw.width, raw.height, std::move(raw.data), std::nullopt};
  // Zeroing the RGB under alpha 0 gives all transparent pixels one colour before the table is
  // built.
  if (optimize_alpha) {
    for (std::size_t i = 3; i < src.rgba.size(); i += 4) {
      if (src.rgba[i] == 0) std::memset(&src.rgba[i - 3], 0, 3);
    }
  }
  src.table = table_of_rgba(src.rgba);
  return src;
}

// Every order puts entries with alpha below 255 first. Popularity sorts by pixel count,
// descending; Luminance sorts by alpha, then by 299r+587g+114b; Original keeps table order. The
// sorts are stable, so ties keep table order.
std::vector<std::uint8_t> palette_order(const ColorTable& table, PaletteOrder order) {
  std::vector<std::uint8_t> ids(table.colors.size());
  std::iota(ids.begin(), ids.end(), 0);
  const auto& c = table.colors;
  auto translucent_first = [&](std::uint8_t x, std::uint8_t y) {
    return (c[x].a < 255) > (c[y].a < 255);
  };
  auto luma = [&](std::uint8_t x) { return 299 * c[x].r + 587 * c[x].g + 114 * c[x].b; };
  switch (order) {
    case PaletteOrder::Original:
      std::stable_partition(ids.begin(), ids.end(), [&](std::uint8_t x) { return c[x].a < 255; });
      break;
    case PaletteOrder::Popularity:
      std::stable_sort(ids.begin(), ids.end(), [&](std::uint8_t x, std::uint8_t y) {
        if ((c[x].a < 255) != (c[y].a < 255)) return translucent_first(x, y);
        return table.counts[x] > table.counts[y];
      });
      break;
    case PaletteOrder::Luminance:
      std::stable_sort(ids.begin(), ids.end(), [&](std::uint8_t x, std::uint8_t y) {
        if ((c[x].a < 255) != (c[y].a < 255)) return translucent_first(x, y);
        if (c[x].a != c[y].a) return c[x].a < c[y].a;
        return luma(x) < luma(y);
      });
      break;
  }
  return ids;
}

}  // namespace ombrisk::png
