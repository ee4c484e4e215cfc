/*
 * Blurs an RGBA image selectively: each visible pixel becomes a weighted mean over its 3 by 3
 * neighbourhood. The centre always counts twice, and a neighbour counts once only if all four of
 * its channels lie within the threshold of the centre. Colour is averaged with alpha as weight,
 * and alpha is averaged over the counted weights. Rows are split into bands by for_row_bands, and
 * each band reads only the source and writes only its own rows of the output.
 */
#include "engine/methods/blurize.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "engine/parallel.h"

namespace ombrisk {
namespace {

// Half away from zero for the non-negative quotients below, limited to a byte.
std::uint8_t round_to_byte(float x) {
  // The negated test catches zero, negative values and NaN alike. 127.5 rounds up to 128.
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  const int whole = static_cast<int>(x);
  const int r = whole + (x - static_cast<float>(whole) >= 0.5f ? 1 : 0);
  return static_cast<std::uint8_t>(r);
}

// Every product and sum is a whole number below 2^24, so integer sums equal the float sums
// exactly, whatever the order.
struct Sums {
  // The largest total is 255 × 510 + 8 × 255 × 255 = 650250, well below 2^24.
  std::uint32_t r = 0, g = 0, b = 0, a = 0, w = 0;

  // Adds neighbour n when each channel is within t of the centre c; branch-free, since in
  // textured areas the outcome is as good as random.
  void add_if_close(const std::uint8_t* n, const std::uint8_t* c, std::uint32_t t) {
    const std::uint32_t span = 2 * t;
    // Casting to unsigned makes negative differences wrap to huge values, so one comparison tests
    // −t ≤ n − c ≤ t. With t = 10 and c = 100, n = 95 gives 5 ≤ 20 and is close; n = 80 gives −10,
    // which wraps and fails.
    const std::uint32_t close = (static_cast<std::uint32_t>(n[0] - c[0] + int(t)) <= span) &
                                (static_cast<std::uint32_t>(n[1] - c[1] + int(t)) <= span) &
                                (static_cast<std::uint32_t>(n[2] - c[2] + int(t)) <= span) &
                                (static_cast<std::uint32_t>(n[3] - c[3] + int(t)) <= span);
    // close is 0 or 1, so multiplying by it drops a distant neighbour without a branch.
    const std::uint32_t aw = n[3] * close;
    r += n[0] * aw;
    g += n[1] * aw;
    b += n[2] * aw;
    a += aw;
    w += close;
  }
  void add_centre(const std::uint8_t* c) {
    // The centre is weighted twice, in both the colour sums and the count w.
    const std::uint32_t aw = c[3] * 2u;
    r += c[0] * aw;
    g += c[1] * aw;
    b += c[2] * aw;
    a += aw;
    w += 2;
  }
};

void write_pixel(const Sums& s, const std::uint8_t* c, std::uint8_t* dst) {
  const float alpha_sum = static_cast<float>(s.a);
  dst[0] = round_to_byte(static_cast<float>(s.r) / alpha_sum);
  dst[1] = round_to_byte(static_cast<float>(s.g) / alpha_sum);
  dst[2] = round_to_byte(static_cast<float>(s.b) / alpha_sum);
  // An opaque centre stays opaque. Otherwise, a centre at alpha 100 (a = 200, w = 2) with one
  // close neighbour at alpha 50 gives 250 / 3, which rounds to 83.
  dst[3] = c[3] == 255 ? 255 : round_to_byte(alpha_sum / static_cast<float>(s.w));
}

}  // namespace

Pixels selective_blur(ImageView image, std::uint8_t threshold) {
  const PixelSpan pixels = image.rgba();
  const std::uint32_t width = image.width(), height = image.height();
  Pixels out(pixels.size());
  const std::size_t stride = std::size_t{width} * 4;

  const std::uint8_t* const src = pixels.data();
  std::uint8_t* const dst_base = out.data();
  const auto t = static_cast<std::uint32_t>(threshold);
  for_row_bands(width, height, [=](std::uint32_t y0, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      const std::uint32_t top = y > 0 ? y - 1 : 0;
      const std::uint32_t bottom = std::min(y + 1, height - 1);
      // Pixels on the border rows or columns take the clamped loop below; inner pixels use the
      // unrolled eight neighbours.
      const bool inner_row = y > 0 && y + 1 < height;
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* c = src + y * stride + std::size_t{x} * 4;
        std::uint8_t* dst = dst_base + y * stride + std::size_t{x} * 4;
        // Fully transparent pixels come out as all zeros, which also keeps alpha_sum above zero
        // for every pixel that is divided.
        if (c[3] == 0) {
          dst[0] = dst[1] = dst[2] = dst[3] = 0;
          continue;
        }
        Sums sums;
        sums.add_centre(c);
        if (inner_row && x > 0 && x + 1 < width) {
          const std::uint8_t* up = c - stride;
          const std::uint8_t* down = c + stride;
          sums.add_if_close(up - 4, c, t);
          sums.add_if_close(up, c, t);
          sums.add_if_close(up + 4, c, t);
          sums.add_if_close(c - 4, c, t);
          sums.add_if_close(c + 4, c, t);
          sums.add_if_close(down - 4, c, t);
          sums.add_if_close(down, c, t);
          sums.add_if_close(down + 4, c, t);
        } else {
          const std::uint32_t left = x > 0 ? x - 1 : 0;
          const std::uint32_t right = std::min(x + 1, width - 1);
          for (std::uint32_t ny = top; ny <= bottom; ++ny)
            for (std::uint32_t nx = left; nx <= right; ++nx) {
              const std::uint8_t* n = src + ny * stride + std::size_t{nx} * 4;
              // Clamping can repeat no coordinate, but the window includes the centre, so it is
              // skipped by address because add_centre has already counted it.
              if (n != c) sums.add_if_close(n, c, t);
            }
        }
        write_pixel(sums, c, dst);
      }
    }
  });
  return out;
}

}  // namespace ombrisk
