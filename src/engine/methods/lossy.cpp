#include "engine/methods/lossy.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

namespace ombrisk {
namespace {

int round_half_away(float x) {
  const int whole = static_cast<int>(x);  // toward zero
  const float frac = x - static_cast<float>(whole);
  if (frac >= 0.5f) return whole + 1;
  if (frac <= -0.5f) return whole - 1;
  return whole;
}

// For every difference d = value - prediction in [-255, 255]: the nearest multiple of the step,
// k * step with k = d / step rounded in float arithmetic.
std::array<int, 511> step_multiples(int step) {
  std::array<int, 511> table{};
  for (int d = -255; d <= 255; ++d)
    table[d + 255] = round_half_away(static_cast<float>(d) / static_cast<float>(step)) * step;
  return table;
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

struct Filter {
  std::array<int, 511> multiples;
  int tolerance;
};

// Columns [x0, x1) of one row. `above` is the output row above, or null on the first row; the
// output to the left of x0 is already written.
void quantize_span(const Filter& f, const std::uint8_t* src, std::uint8_t* dst,
                   const std::uint8_t* above, std::uint32_t x0, std::uint32_t x1) {
  int left[4] = {0, 0, 0, 0}, up_left[4] = {0, 0, 0, 0};
  if (x0 > 0)
    for (int ch = 0; ch < 4; ++ch) {
      left[ch] = dst[(x0 - 1) * 4 + ch];
      up_left[ch] = above ? above[(x0 - 1) * 4 + ch] : 0;
    }
  const int t = f.tolerance;
  for (std::uint32_t x = x0; x < x1; ++x) {
    const std::uint8_t* in = src + std::size_t{x} * 4;
    std::uint8_t* out = dst + std::size_t{x} * 4;
    int up[4] = {0, 0, 0, 0};
    if (above)
      for (int ch = 0; ch < 4; ++ch) up[ch] = above[std::size_t{x} * 4 + ch];
    const int alpha = in[3];
    if (alpha == 0) {
      out[0] = out[1] = out[2] = out[3] = 0;
      for (int ch = 0; ch < 4; ++ch) {
        left[ch] = 0;
        up_left[ch] = up[ch];
      }
      continue;
    }
    for (int ch = 0; ch < 4; ++ch) {
      const int v = in[ch];
      int result = 255;
      if (ch < 3 || alpha != 255) {
        const int prediction = paeth(left[ch], up[ch], up_left[ch]);
        const int w = std::clamp(prediction + f.multiples[v - prediction + 255], 0, 255);
        result = std::clamp(w, v - t, v + t);
      }
      out[ch] = static_cast<std::uint8_t>(result);
      left[ch] = result;
      up_left[ch] = up[ch];
    }
  }
}

}  // namespace

Pixels paeth_quantize(ImageView image, std::uint8_t tolerance) {
  const PixelSpan pixels = image.rgba();
  const std::uint32_t width = image.width(), height = image.height();
  // Tolerance 0 (step 1) leaves every value as it is, transparent pixels zeroed.
  const Filter filter{step_multiples(2 * tolerance + 1), tolerance};
  const std::size_t stride = std::size_t{width} * 4;
  Pixels out(pixels.size());
  const std::uint8_t* const src = pixels.data();
  std::uint8_t* const dst = out.data();
  auto row = [&](std::uint32_t y, std::uint32_t x0, std::uint32_t x1) {
    quantize_span(filter, src + y * stride, dst + y * stride,
                  y > 0 ? dst + (y - 1) * stride : nullptr, x0, x1);
  };

  // Each prediction reads output already written to the left, above and above-left, so rows run
  // in order. (Rows as a wavefront over threads were tried: every hand-off waits for a wake-up,
  // and on a busy machine that made it several times slower than one thread.)
  for (std::uint32_t y = 0; y < height; ++y) row(y, 0, width);
  return out;
}

}  // namespace ombrisk
