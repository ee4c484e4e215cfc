#include "engine/paeth_filter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>

#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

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

}  // namespace

Pixels paeth_quantize(const Pixels& pixels, std::uint32_t width, std::uint32_t height,
                      std::uint8_t tolerance) {
  if (pixels.size() != std::size_t{width} * height * 4)
    throw std::invalid_argument("pixel buffer does not match the image size");
  // Tolerance 0 (step 1) leaves every value as it is, transparent pixels zeroed.
  const int t = tolerance;
  const auto multiples = step_multiples(2 * t + 1);
  const std::size_t stride = std::size_t{width} * 4;
  Pixels out(pixels.size());

  // Each prediction reads output already written (left, above, above-left), so rows run in order.
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = pixels.data() + y * stride;
    std::uint8_t* dst = out.data() + y * stride;
    const std::uint8_t* above = y > 0 ? dst - stride : nullptr;
    for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
      const int alpha = src[3];
      if (alpha == 0) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        continue;
      }
      const int channels = alpha == 255 ? 3 : 4;
      for (int ch = 0; ch < channels; ++ch) {
        const int a = x > 0 ? dst[ch - 4] : 0;
        const int b = above ? above[std::size_t{x} * 4 + ch] : 0;
        const int c = (above && x > 0) ? above[std::size_t{x} * 4 + ch - 4] : 0;
        const int v = src[ch];
        const int prediction = paeth(a, b, c);
        const int w = std::clamp(prediction + multiples[v - prediction + 255], 0, 255);
        dst[ch] = static_cast<std::uint8_t>(std::clamp(w, v - t, v + t));
      }
      if (channels == 3) dst[3] = 255;
    }
  }
  return out;
}

}  // namespace ombrisk
