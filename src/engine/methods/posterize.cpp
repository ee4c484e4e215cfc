#include "engine/methods/posterize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <vector>

#include "engine/parallel.h"

namespace ombrisk {
namespace {

constexpr int kChannels = 4;
constexpr int kAlpha = 3;

using Histogram = std::array<double, 256>;
using Levels = std::vector<std::uint8_t>;  // sorted, distinct, never empty
using Table = std::array<std::uint8_t, 256>;

// Sums over [0, k) for k = 0..256, so any interval's weight, sum and square sum is a difference.
struct CumulativeSums {
  std::array<double, 257> w{}, s{}, q{};

  explicit CumulativeSums(const Histogram& h) {
    for (int i = 0; i < 256; ++i) {
      const double v = static_cast<double>(i);
      w[i + 1] = w[i] + h[i];
      s[i + 1] = s[i] + v * h[i];
      q[i + 1] = q[i] + (v * v) * h[i];
    }
  }
  double weight(int lo, int hi) const { return w[hi] - w[lo]; }
  double sum(int lo, int hi) const { return s[hi] - s[lo]; }
  // Squared error around the weighted mean; 0 for an interval without weight.
  double error(int lo, int hi) const {
    const double dw = weight(lo, hi);
    if (!(dw > 0.0)) return 0.0;
    const double ds = sum(lo, hi);
    return (q[hi] - q[lo]) - ds * ds / dw;
  }
};

struct Interval {
  int lo, hi;  // [lo, hi)
};

// Greedy splitting of the value range into at most `levels` intervals, then one level each.
Levels channel_levels(const Histogram& hist, std::uint32_t level_count, bool alpha) {
  const CumulativeSums c(hist);
  std::vector<Interval> intervals;
  intervals.reserve(std::min<std::uint32_t>(level_count, 256) + 3);
  if (alpha) {
    intervals = {{0, 1}, {1, 255}, {255, 256}};
  } else {
    intervals = {{0, 256}};
  }

  while (intervals.size() < level_count) {
    bool found = false;
    double best_gain = 0.0;
    std::size_t best_index = 0;
    int best_split = 0;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
      const auto [lo, hi] = intervals[i];
      if (hi - lo < 2 || !(c.weight(lo, hi) > 0.0)) continue;
      const double whole = c.error(lo, hi);
      if (!(whole > 0.0)) continue;
      for (int s = lo + 1; s < hi; ++s) {
        const double gain = whole - c.error(lo, s) - c.error(s, hi);
        if (!found || gain > best_gain) {
          found = true;
          best_gain = gain;
          best_index = i;
          best_split = s;
        }
      }
    }
    if (!found || !(best_gain > 0.0)) break;
    const int hi = intervals[best_index].hi;
    intervals[best_index].hi = best_split;
    intervals.insert(intervals.begin() + static_cast<std::ptrdiff_t>(best_index) + 1,
                     Interval{best_split, hi});
  }

  Levels levels;
  for (const auto [lo, hi] : intervals) {
    const double dw = c.weight(lo, hi);
    long level;
    if (dw > 0.0) {
      level = std::lround(c.sum(lo, hi) / dw);
    } else if (alpha && (lo == 0 || hi == 256)) {
      level = (lo + hi - 1) / 2;
    } else {
      continue;
    }
    levels.push_back(static_cast<std::uint8_t>(std::clamp(level, 0L, 255L)));
  }
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  if (levels.empty()) levels.push_back(0);
  return levels;
}

// Nearest level to v; a tie goes to the lower level.
Table lookup_table(const Levels& levels) {
  Table table{};
  std::size_t n = 0;  // levels below v
  for (int v = 0; v < 256; ++v) {
    while (n < levels.size() && levels[n] < v) ++n;
    std::uint8_t pick = levels[std::min(n, levels.size() - 1)];
    if (n > 0 && v - levels[n - 1] <= std::abs(pick - v)) pick = levels[n - 1];
    table[v] = pick;
  }
  return table;
}

// The nearest level to a value in [0, 255] given as a float, by the same rule as the table.
// Between two levels lo < hi the lower wins exactly when v - lo <= hi - v, i.e. 2v <= lo + hi;
// for v between two levels both differences are exact in float, so the choice depends only on
// which half-step [j/2, (j+1)/2) holds v and whether v sits on its start. Entry 2j is for
// v == j/2, entry 2j + 1 for j/2 < v < (j+1)/2.
constexpr int kHalfSteps = 1024;
void fill_float_nearest(const Levels& levels, float* table) {
  auto nearest = [&](double v) {
    std::size_t n = 0;
    while (n < levels.size() && levels[n] < v) ++n;
    double pick = levels[std::min(n, levels.size() - 1)];
    if (n > 0 && v - levels[n - 1] <= std::abs(pick - v)) pick = levels[n - 1];
    return static_cast<float>(pick);
  };
  for (int j = 0; j < kHalfSteps / 2; ++j) {
    table[2 * j] = nearest(j * 0.5);
    table[2 * j + 1] = nearest(j * 0.5 + 0.25);
  }
}

// Four channels side by side; element-wise IEEE single-precision operations, as in scalar code.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// Serpentine Floyd-Steinberg over all four channels at once. The error pushed right on the
// current row and the partial sums for the next row stay in registers; every sum is still
// formed in the order the errors arrive (row above first, then left to right along the row of
// travel), so the result is that of spreading errors into two zeroed rows. Error pushed past
// either edge is dropped.
void serpentine_dither(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width,
                       std::uint32_t height, const std::array<Levels, kChannels>& levels,
                       float strength) {
  std::vector<float> nearest(std::size_t{kChannels} * kHalfSteps);
  for (int c = 0; c < kChannels; ++c) fill_float_nearest(levels[c], &nearest[c * kHalfSteps]);
  const float* const table = nearest.data();
  const Int4 lane_offset = {0, kHalfSteps, 2 * kHalfSteps, 3 * kHalfSteps};
  const Float4 zero = {0, 0, 0, 0}, top = {255, 255, 255, 255};
  const Float4 s = {strength, strength, strength, strength};

  // Accumulated error from the row above for each pixel of the current row, and the same being
  // built for the next row.
  std::vector<Float4> current(width, zero), next(width, zero);
  for (std::uint32_t y = 0; y < height; ++y) {
    const bool forward = y % 2 == 0;
    const std::uint8_t* src_row = src + std::size_t{y} * width * 4;
    std::uint8_t* dst_row = dst + std::size_t{y} * width * 4;
    Float4 carry = zero;   // 7/16 from the previous pixel on this row
    Float4 behind = zero;  // next-row sum for the pixel behind, still missing its 3/16
    Float4 below = zero;   // next-row sum for the pixel below, still missing its 5/16 and 3/16
    for (std::uint32_t step = 0; step < width; ++step) {
      const std::uint32_t x = forward ? step : width - 1 - step;
      const std::uint8_t* p = src_row + std::size_t{x} * 4;
      const Float4 source = {static_cast<float>(p[0]), static_cast<float>(p[1]),
                             static_cast<float>(p[2]), static_cast<float>(p[3])};
      Float4 v = source + (current[x] + carry);
      v = v < zero ? zero : v;
      v = v > top ? top : v;
      const Float4 twice = v * 2.0f;  // exact
      const Int4 whole = __builtin_convertvector(twice, Int4);
      const Int4 past = (twice > __builtin_convertvector(whole, Float4)) & 1;
      const Int4 index = whole * 2 + past + lane_offset;
      const Float4 q = {table[index[0]], table[index[1]], table[index[2]], table[index[3]]};
      std::uint8_t* out = dst_row + std::size_t{x} * 4;
      out[0] = static_cast<std::uint8_t>(q[0]);
      out[1] = static_cast<std::uint8_t>(q[1]);
      out[2] = static_cast<std::uint8_t>(q[2]);
      out[3] = (p[3] == 0 || p[3] == 255) ? p[3] : static_cast<std::uint8_t>(q[3]);

      const Float4 e = (v - q) * s;
      carry = (e * 7.0f) * 0.0625f;
      const Float4 to_behind = (e * 3.0f) * 0.0625f;
      const Float4 to_below = (e * 5.0f) * 0.0625f;
      const Float4 to_ahead = (e * 1.0f) * 0.0625f;
      if (step > 0) next[forward ? x - 1 : x + 1] = behind + to_behind;
      behind = below + to_below;
      below = to_ahead;
    }
    if (width > 0) next[forward ? width - 1 : 0] = behind;
    std::swap(current, next);
  }
}

// Weights colours by opacity; alpha counts every pixel fully.
std::array<Histogram, kChannels> histograms(PixelSpan px, std::uint32_t width,
                                            std::uint32_t height) {
  // Pixels that are fully opaque or fully transparent add exactly 1 or 0, so integer counts are
  // exact and can be taken in parallel. Any other alpha needs the additions in pixel order.
  using Counts = std::array<std::array<std::uint64_t, 256>, kChannels>;
  Counts total{};
  bool partial = false;
  std::mutex merge;
  for_row_bands(width, height, [&](std::uint32_t y0, std::uint32_t y1) {
    Counts local{};
    bool band_partial = false;
    const std::uint8_t* p = px.data() + std::size_t{y0} * width * 4;
    const std::uint8_t* end = px.data() + std::size_t{y1} * width * 4;
    for (; p != end; p += 4) {
      const std::uint8_t a = p[3];
      const std::uint64_t opaque = a == 255;
      band_partial |= a != 0 && a != 255;
      local[0][p[0]] += opaque;
      local[1][p[1]] += opaque;
      local[2][p[2]] += opaque;
      local[3][a] += 1;
    }
    std::lock_guard lock(merge);
    partial = partial || band_partial;
    for (int c = 0; c < kChannels; ++c)
      for (int v = 0; v < 256; ++v) total[c][v] += local[c][v];
  });

  std::array<Histogram, kChannels> h{};
  if (partial) {
    std::array<double, 256> weight_of;
    for (int a = 0; a < 256; ++a) weight_of[a] = static_cast<double>(a) / 255.0;
    const std::size_t count = std::size_t{width} * height;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = &px[i * 4];
      const double w = weight_of[p[3]];
      h[0][p[0]] += w;
      h[1][p[1]] += w;
      h[2][p[2]] += w;
    }
    for (int v = 0; v < 256; ++v) h[3][v] = static_cast<double>(total[3][v]);
    return h;
  }
  for (int c = 0; c < kChannels; ++c)
    for (int v = 0; v < 256; ++v) h[c][v] = static_cast<double>(total[c][v]);
  return h;
}

}  // namespace

Pixels posterize_pixels(ImageView image, std::uint32_t levels, bool dither, float dither_level) {
  const PixelSpan pixels = image.rgba();
  const std::uint32_t width = image.width(), height = image.height();
  if (levels > 255) return Pixels(pixels.begin(), pixels.end());

  const auto hist = histograms(pixels, width, height);
  std::array<Levels, kChannels> channel;
  for (int c = 0; c < kChannels; ++c) channel[c] = channel_levels(hist[c], levels, c == kAlpha);

  Pixels out(pixels.size());
  if (!dither || !(dither_level > 0.0f)) {
    std::array<Table, kChannels> table;
    for (int c = 0; c < kChannels; ++c) table[c] = lookup_table(channel[c]);
    const std::uint8_t* src = pixels.data();
    std::uint8_t* dst = out.data();
    for_row_bands(width, height, [&table, src, dst, width](std::uint32_t y0, std::uint32_t y1) {
      // Local copies: byte stores could otherwise alias the tables and force reloads.
      const Table r = table[0], g = table[1], b = table[2], a = table[3];
      const std::size_t begin = std::size_t{y0} * width * 4, end = std::size_t{y1} * width * 4;
      for (std::size_t i = begin; i < end; i += 4) {
        const std::uint8_t pr = src[i], pg = src[i + 1], pb = src[i + 2], pa = src[i + 3];
        dst[i] = r[pr];
        dst[i + 1] = g[pg];
        dst[i + 2] = b[pb];
        dst[i + 3] = a[pa];
      }
    });
    return out;
  }

  serpentine_dither(pixels.data(), out.data(), width, height, channel,
                    std::min(1.0f, dither_level) * 0.9f);
  return out;
}

}  // namespace ombrisk
