#include "engine/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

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

// Round half away from zero for x in 0..255.
std::uint8_t to_byte(float x) {
  auto i = static_cast<int>(x);
  if (x - static_cast<float>(i) >= 0.5f) ++i;
  return static_cast<std::uint8_t>(i);
}

float unit_clamp(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

struct Job {
  const std::uint8_t* src;
  std::uint32_t width;
  std::uint32_t new_width;
  const Taps* vertical;
  const Taps* horizontal;
  const std::array<float, 256>* unit;
  std::uint8_t* dst;
};

// Per-thread scratch: a ring of premultiplied source rows and one vertically filtered row.
struct Scratch {
  std::vector<F4> ring;
  std::vector<std::int64_t> ring_row;
  std::vector<F4> row;
  Scratch(std::uint32_t width, std::uint32_t ring_rows)
      : ring(static_cast<std::size_t>(width) * ring_rows), ring_row(ring_rows, -1), row(width) {}
};

void filter_rows(const Job& job, Scratch& s, std::uint32_t y0, std::uint32_t y1) {
  const std::size_t w = job.width;
  const auto& unit = *job.unit;
  const std::size_t ring_rows = s.ring_row.size();

  // Source rows, premultiplied; consecutive output rows share most of them.
  auto source_row = [&](std::uint32_t y) -> const F4* {
    const std::size_t slot = y % ring_rows;
    F4* out = s.ring.data() + slot * w;
    if (s.ring_row[slot] != y) {
      const std::uint8_t* p = job.src + static_cast<std::size_t>(y) * w * 4;
      for (std::size_t x = 0; x < w; ++x, p += 4) {
        const float a = unit[p[3]];
        out[x] = F4{unit[p[0]] * a, unit[p[1]] * a, unit[p[2]] * a, a};
      }
      s.ring_row[slot] = y;
    }
    return out;
  };

  const Taps& v = *job.vertical;
  const Taps& h = *job.horizontal;
  for (std::uint32_t y = y0; y < y1; ++y) {
    // Vertical: the weighted sum of the source rows, accumulated tap by tap in order.
    const float* vw = v.weights.data() + v.offset[y];
    F4* row = s.row.data();
    {
      const F4* r = source_row(v.first[y]);
      const float k = vw[0];
      for (std::size_t x = 0; x < w; ++x) row[x] = r[x] * k;
    }
    for (std::uint32_t j = 1; j < v.count[y]; ++j) {
      const F4* r = source_row(v.first[y] + j);
      const float k = vw[j];
      for (std::size_t x = 0; x < w; ++x) row[x] += r[x] * k;
    }

    // Horizontal, then back to straight 8-bit.
    std::uint8_t* out = job.dst + static_cast<std::size_t>(y) * job.new_width * 4;
    for (std::uint32_t x = 0; x < job.new_width; ++x, out += 4) {
      const float* hw = h.weights.data() + h.offset[x];
      const F4* r = row + h.first[x];
      F4 sum = r[0] * hw[0];
      for (std::uint32_t j = 1; j < h.count[x]; ++j) sum += r[j] * hw[j];

      const float a = unit_clamp(sum[3]);
      if (a <= kTransparentBelow) {
        std::memset(out, 0, 4);
        continue;
      }
      for (int c = 0; c < 3; ++c) out[c] = to_byte(unit_clamp(unit_clamp(sum[c]) / a) * 255.0f);
      out[3] = to_byte(a * 255.0f);
    }
  }
}

// Threads pay off only past a few million multiply-adds each.
unsigned thread_count(double work, std::uint32_t rows) {
  constexpr double kWorkPerThread = 4e6;
  const unsigned hw = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  const double wanted = std::floor(work / kWorkPerThread);
  unsigned n = wanted >= hw ? hw : static_cast<unsigned>(std::max(1.0, wanted));
  return std::min<unsigned>(n, std::max<std::uint32_t>(rows / 8, 1));
}

}  // namespace

Pixels resample_lanczos3(const Pixels& pixels, std::uint32_t width, std::uint32_t height,
                         std::uint32_t new_width, std::uint32_t new_height) {
  Pixels out(static_cast<std::size_t>(new_width) * new_height * 4);
  if (width == 0 || height == 0 || new_width == 0 || new_height == 0) return out;

  static const std::array<float, 256> unit = unit_table();
  const Taps vertical = make_taps(height, new_height);
  const Taps horizontal = make_taps(width, new_width);
  const Job job{pixels.data(), width, new_width, &vertical, &horizontal, &unit, out.data()};

  const double work = static_cast<double>(width) * vertical.weights.size() +
                      static_cast<double>(new_height) * horizontal.weights.size();
  const unsigned n = thread_count(work * 4, new_height);

  // Scratch is made here so that a failed allocation is an exception of this call.
  // The ring holds a whole window of source rows when that is affordable; a smaller ring only
  // means rows are converted again, never a different result.
  constexpr std::size_t kRingBytes = std::size_t{64} << 20;
  const std::size_t row_bytes = std::size_t{width} * sizeof(F4);
  const auto ring_rows = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(kRingBytes / row_bytes, 1, vertical.max_count));
  std::vector<Scratch> scratch;
  scratch.reserve(n);
  for (unsigned i = 0; i < n; ++i) scratch.emplace_back(width, ring_rows);

  auto band = [&](unsigned i) {
    return static_cast<std::uint32_t>(std::uint64_t{new_height} * i / n);
  };
  std::vector<std::jthread> threads;
  unsigned started = 0;
  try {
    for (; started + 1 < n; ++started)
      threads.emplace_back(
          [&, i = started] { filter_rows(job, scratch[i], band(i), band(i + 1)); });
  } catch (const std::system_error&) {
    // No more threads to be had: the bands not started are done here.
  }
  for (unsigned i = started; i < n; ++i) filter_rows(job, scratch[i], band(i), band(i + 1));
  threads.clear();  // joins
  return out;
}

}  // namespace ombrisk
