/*
 * Smooths flat areas by replacing each pixel with a weighted average of its 3×3 neighbourhood,
 * where only neighbours whose four channels all lie within `threshold` of the centre take part.
 * Colours are averaged by alpha weight and alpha by plain weight, with the centre counted twice.
 * The neighbourhood is cut off at the image edges. Each output pixel reads only the input buffer,
 * so the row bands handed out by `for_row_bands` need no coordination.
 */
#include "engine/selective_blur.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>

#include "engine/row_parallel.h"

#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace ombrisk {
namespace {

// Half away from zero for the non-negative quotients below, limited to a byte.
std::uint8_t round_to_byte(float x) {
  // NaN, negative and zero all give 0; otherwise the fraction decides, so 127.5 gives 128 and
  // 127.49 gives 127.
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  const int whole = static_cast<int>(x);
  const int r = whole + (x - static_cast<float>(whole) >= 0.5f ? 1 : 0);
  return static_cast<std::uint8_t>(r);
}

// Inclusive on every channel, alpha included; with t = 0 only an exact RGBA match counts.
bool close_to(const std::uint8_t* n, const std::uint8_t* c, int t) {
  return std::abs(n[0] - c[0]) <= t && std::abs(n[1] - c[1]) <= t && std::abs(n[2] - c[2]) <= t &&
         std::abs(n[3] - c[3]) <= t;
}

}  // namespace

Pixels selective_blur(const Pixels& pixels, std::uint32_t width, std::uint32_t height,
                      std::uint8_t threshold) {
  // Checked before anything is allocated; a zero-sized image passes with an empty buffer.
  if (pixels.size() != std::size_t{width} * height * 4)
    throw std::invalid_argument("pixel buffer does not match the image size");
  Pixels out(pixels.size());
  const int t = threshold;
  const std::size_t stride = std::size_t{width} * 4;

  for_row_bands(width, height, [&](std::uint32_t y0, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      // Edge rows clamp to themselves, so the window shrinks to two rows (or one when height is 1)
      // rather than repeating a row.
      const std::uint32_t top = y > 0 ? y - 1 : 0;
      const std::uint32_t bottom = std::min(y + 1, height - 1);
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* c = pixels.data() + y * stride + std::size_t{x} * 4;
        std::uint8_t* dst = out.data() + y * stride + std::size_t{x} * 4;
        if (c[3] == 0) {
          dst[0] = dst[1] = dst[2] = dst[3] = 0;
          continue;
        }
        const std::uint32_t left = x > 0 ? x - 1 : 0;
        const std::uint32_t right = std::min(x + 1, width - 1);
        // Every product and sum is a whole number below 2^24, so integer sums equal the float
        // sums exactly, whatever the order.
        std::uint32_t sum_r = 0, sum_g = 0, sum_b = 0, sum_a = 0, sum_w = 0;
        for (std::uint32_t ny = top; ny <= bottom; ++ny) {
          const std::uint8_t* row = pixels.data() + ny * stride;
          for (std::uint32_t nx = left; nx <= right; ++nx) {
            const std::uint8_t* n = row + std::size_t{nx} * 4;
            if (!close_to(n, c, t)) continue;
            // Pointer identity picks out the centre itself, which always passes `close_to` and
            // weighs 2.
            const std::uint32_t w = (n == c) ? 2 : 1;
            const std::uint32_t aw = n[3] * w;
            sum_r += n[0] * aw;
            sum_g += n[1] * aw;
            sum_b += n[2] * aw;
            sum_a += aw;
            sum_w += w;
          }
        }
        // The centre always contributes, so `sum_a` is at least 2 × c[3] > 0 and `sum_w` at least
        // 2; no division by zero. Example: centre r=100, a=255 and one neighbour r=110, a=255 give
        // 79050 / 765 = 103.33, so 103.
        const float alpha_sum = static_cast<float>(sum_a);
        dst[0] = round_to_byte(static_cast<float>(sum_r) / alpha_sum);
        dst[1] = round_to_byte(static_cast<float>(sum_g) / alpha_sum);
        dst[2] = round_to_byte(static_cast<float>(sum_b) / alpha_sum);
        // An opaque centre stays exactly 255. Otherwise alpha is the weight mean: centre a=100
        // (weight 2) and one neighbour a=90 give 290 / 3 = 96.67, so 97.
        dst[3] = c[3] == 255 ? 255 : round_to_byte(alpha_sum / static_cast<float>(sum_w));
      }
    }
  });
  return out;
}

}  // namespace ombrisk
