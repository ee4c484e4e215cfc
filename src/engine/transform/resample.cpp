#include "engine/transform/resample.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/parallel.h"

// The hot sums get a second build for wider vector units, picked at load time.
#if defined(__x86_64__) && defined(__GNUC__)
#define OMBRISK_WIDE_VECTORS [[gnu::target_clones("avx2", "default")]]
#else
#define OMBRISK_WIDE_VECTORS
#endif

namespace ombrisk {
namespace {

// Four float channels in one SSE register (or its equivalent): r, g, b, a.
using F4 = float __attribute__((vector_size(16)));

constexpr float kTransparentBelow = 0.0019607844f;  // nearest float to 1/510

float sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float a = x * std::numbers::pi_v<float>;
  return std::sin(a) / a;
}

float lanczos3(float x) { return std::fabs(x) < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f; }

// The filter taps of one axis: for each output index, the first source index and the
// normalised weights of the sources from there on.
struct Taps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::size_t> offset;  // into weights
  std::vector<float> weights;
  std::uint32_t max_count = 0;
};

Taps make_taps(std::uint32_t in, std::uint32_t out) {
  Taps t;
  t.first.resize(out);
  t.count.resize(out);
  t.offset.resize(out);
  const float ratio = static_cast<float>(in) / static_cast<float>(out);
  const float scale = std::max(ratio, 1.0f);  // widen the kernel when shrinking
  const float support = 3.0f * scale;
  const auto in64 = static_cast<std::int64_t>(in);
  for (std::uint32_t i = 0; i < out; ++i) {
    const float centre = (static_cast<float>(i) + 0.5f) * ratio;
    auto left = static_cast<std::int64_t>(std::floor(centre - support));
    left = std::clamp<std::int64_t>(left, 0, in64 - 1);
    auto right = static_cast<std::int64_t>(std::ceil(centre + support));
    right = std::clamp<std::int64_t>(right, left + 1, in64);
    const float c = centre - 0.5f;

    const std::size_t at = t.weights.size();
    float sum = 0.0f;
    for (std::int64_t j = left; j < right; ++j) {
      const float w = lanczos3((static_cast<float>(j) - c) / scale);
      t.weights.push_back(w);
      sum += w;
    }
    if (sum != 0.0f) {
      for (std::size_t k = at; k < t.weights.size(); ++k) t.weights[k] /= sum;
    } else {  // cannot happen with a tap near the centre, but never divide by zero
      std::fill(t.weights.begin() + static_cast<std::ptrdiff_t>(at), t.weights.end(), 0.0f);
      t.weights[at] = 1.0f;
    }
    t.first[i] = static_cast<std::uint32_t>(left);
    t.count[i] = static_cast<std::uint32_t>(right - left);
    t.offset[i] = at;
    t.max_count = std::max(t.max_count, t.count[i]);
  }
  return t;
}

// v / 255 for every byte value, exactly as the division gives it.
std::array<float, 256> unit_table() {
  std::array<float, 256> t{};
  for (int v = 0; v < 256; ++v) t[static_cast<std::size_t>(v)] = static_cast<float>(v) / 255.0f;
  return t;
}

using I4 = std::int32_t __attribute__((vector_size(16)));

// Each lane limited to 0..1 (lanes compare as masks of all ones).
F4 unit_clamp(F4 v) {
  const F4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
  const I4 below = v < zero;
  v = (F4)((I4)v & ~below);
  const I4 above = v > one;
  return (F4)(((I4)v & ~above) | ((I4)one & above));
}

// A filtered premultiplied pixel back to straight 8-bit RGBA: colours c/a and alpha a, each
// limited to 0..1, times 255, rounded half away from zero; nearly transparent becomes 0, 0, 0, 0.
void to_straight_bytes(F4 sum, std::uint8_t* out) {
  const F4 v = unit_clamp(sum);
  const float a = v[3];
  if (a <= kTransparentBelow) {
    std::memset(out, 0, 4);
    return;
  }
  F4 q = unit_clamp(v / F4{a, a, a, a});
  q[3] = a;
  const F4 scaled = q * 255.0f;
  I4 n = __builtin_convertvector(scaled, I4);  // truncated; all lanes are in 0..255
  const F4 fraction = scaled - __builtin_convertvector(n, F4);
  const F4 half = {0.5f, 0.5f, 0.5f, 0.5f};
  n -= (fraction >= half);  // a true lane is -1
  for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>(n[c]);
}

struct Job {
  const std::uint8_t* src;
  std::uint32_t width;
  std::uint32_t new_width;
  const Taps* vertical;
  const Taps* horizontal;
  const std::array<float, 256>* unit;
  std::uint8_t* dst;
};

// Per-thread scratch: a ring of premultiplied source rows (4 floats a pixel), the pointers of the
// current window into it, and one vertically filtered row.
struct Scratch {
  std::vector<float> ring;
  std::vector<std::int64_t> ring_row;
  std::vector<const float*> window;
  std::vector<float> row;
  Scratch(std::uint32_t width, std::uint32_t ring_rows, std::uint32_t window_rows)
      : ring(std::size_t{width} * 4 * ring_rows),
        ring_row(ring_rows, -1),
        window(window_rows),
        row(std::size_t{width} * 4) {}
};

// acc[i] = Σ rows[j][i] × weights[j] over j in order (added to acc when `accumulate`), for i in
// 0..n. Eight floats at a time, in blocks that keep the accumulators in the first-level cache.
// Every lane does the same multiply and add, so each build of this function gives the same bits.
OMBRISK_WIDE_VECTORS void vertical_sum(float* acc, const float* const* rows, const float* weights,
                                       std::uint32_t count, std::size_t n, bool accumulate) {
  using F8 = float __attribute__((vector_size(32)));
  constexpr std::size_t kBlock = 2048;
  for (std::size_t b = 0; b < n; b += kBlock) {
    const std::size_t end = std::min(n, b + kBlock);
    for (std::uint32_t j = 0; j < count; ++j) {
      const float* r = rows[j];
      const float k = weights[j];
      std::size_t i = b;
      if (j == 0 && !accumulate) {
        for (; i + 8 <= end; i += 8) {
          F8 v;
          std::memcpy(&v, r + i, sizeof v);
          v *= k;
          std::memcpy(acc + i, &v, sizeof v);
        }
        for (; i < end; ++i) acc[i] = r[i] * k;
      } else {
        for (; i + 8 <= end; i += 8) {
          F8 v, a;
          std::memcpy(&v, r + i, sizeof v);
          std::memcpy(&a, acc + i, sizeof a);
          a += v * k;
          std::memcpy(acc + i, &a, sizeof a);
        }
        for (; i < end; ++i) acc[i] += r[i] * k;
      }
    }
  }
}

void filter_rows(const Job& job, Scratch& s, std::uint32_t y0, std::uint32_t y1) {
  const std::size_t w = job.width;
  const auto& unit = *job.unit;
  const std::size_t ring_rows = s.ring_row.size();

  // Source rows, premultiplied; consecutive output rows share most of them.
  auto source_row = [&](std::uint32_t y) -> const float* {
    const std::size_t slot = y % ring_rows;
    float* out = s.ring.data() + slot * w * 4;
    if (s.ring_row[slot] != y) {
      const std::uint8_t* p = job.src + static_cast<std::size_t>(y) * w * 4;
      for (std::size_t x = 0; x < w * 4; x += 4) {
        const float a = unit[p[x + 3]];
        const F4 premultiplied = {unit[p[x]] * a, unit[p[x + 1]] * a, unit[p[x + 2]] * a, a};
        std::memcpy(out + x, &premultiplied, sizeof premultiplied);
      }
      s.ring_row[slot] = y;
    }
    return out;
  };

  const Taps& v = *job.vertical;
  const Taps& h = *job.horizontal;
  float* row = s.row.data();
  for (std::uint32_t y = y0; y < y1; ++y) {
    // Vertical: the weighted sum of the source rows, accumulated tap by tap in order.
    const float* vw = v.weights.data() + v.offset[y];
    const std::uint32_t taps = v.count[y];
    if (taps <= ring_rows) {
      // The whole window fits the ring (consecutive rows never share a slot).
      for (std::uint32_t j = 0; j < taps; ++j) s.window[j] = source_row(v.first[y] + j);
      vertical_sum(row, s.window.data(), vw, taps, w * 4, false);
    } else {
      for (std::uint32_t j = 0; j < taps; ++j) {
        const float* r = source_row(v.first[y] + j);
        vertical_sum(row, &r, vw + j, 1, w * 4, j > 0);
      }
    }

    // Horizontal, then back to straight 8-bit.
    std::uint8_t* out = job.dst + static_cast<std::size_t>(y) * job.new_width * 4;
    for (std::uint32_t x = 0; x < job.new_width; ++x, out += 4) {
      const float* hw = h.weights.data() + h.offset[x];
      const float* r = row + std::size_t{h.first[x]} * 4;
      F4 sum, p;
      std::memcpy(&p, r, sizeof p);
      sum = p * hw[0];
      for (std::uint32_t j = 1; j < h.count[x]; ++j) {
        std::memcpy(&p, r + j * 4, sizeof p);
        sum += p * hw[j];
      }

      to_straight_bytes(sum, out);
    }
  }
}

// Threads pay off only past a few million multiply-adds each.
unsigned thread_count(double work, std::uint32_t rows) {
  constexpr double kWorkPerThread = 4e6;
  const unsigned hw = thread_budget();
  const double wanted = std::floor(work / kWorkPerThread);
  unsigned n = wanted >= hw ? hw : static_cast<unsigned>(std::max(1.0, wanted));
  return std::min<unsigned>(n, std::max<std::uint32_t>(rows / 8, 1));
}

}  // namespace

Pixels resample_lanczos3(ImageView image, std::uint32_t new_width, std::uint32_t new_height,
                         const ResampleOptions& options) {
  const PixelSpan pixels = image.rgba();
  const std::uint32_t width = image.width(), height = image.height();
  Pixels out(static_cast<std::size_t>(new_width) * new_height * 4);
  if (width == 0 || height == 0 || new_width == 0 || new_height == 0) return out;

  static const std::array<float, 256> unit = unit_table();
  const Taps vertical = make_taps(height, new_height);
  const Taps horizontal = make_taps(width, new_width);
  const Job job{pixels.data(), width, new_width, &vertical, &horizontal, &unit, out.data()};

  const double work = static_cast<double>(width) * vertical.weights.size() +
                      static_cast<double>(new_height) * horizontal.weights.size();
  const unsigned n = options.threads != 0 ? std::min<std::uint32_t>(options.threads, new_height)
                                          : thread_count(work * 4, new_height);

  // Scratch is made here so that a failed allocation is an exception of this call.
  // The ring holds a whole window of source rows when that is affordable; a smaller ring only
  // means rows are converted again, never a different result.
  const std::size_t row_bytes = std::size_t{width} * 4 * sizeof(float);
  const auto ring_rows = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(options.ring_bytes / row_bytes, 1, vertical.max_count));
  std::vector<Scratch> scratch;
  scratch.reserve(n);
  for (unsigned i = 0; i < n; ++i) scratch.emplace_back(width, ring_rows, vertical.max_count);

  // Workers take runs of consecutive rows (which share source rows) one after another, so a
  // worker slowed down by a busy machine holds up no one.
  const std::uint32_t run = std::clamp<std::uint32_t>(new_height / (n * 4), 1, 64);
  const std::size_t runs = (std::size_t{new_height} + run - 1) / run;
  parallel_for(runs, n, [&](std::size_t i, unsigned worker) {
    const auto y = static_cast<std::uint32_t>(i * run);
    filter_rows(job, scratch[worker], y, std::min(new_height, y + run));
  });
  return out;
}

}  // namespace ombrisk
