#include "engine/methods/lossy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "common/pixels.h"

using namespace ombrisk;
using namespace ombrisk::test;

namespace {}  // namespace

TEST(PaethQuantize, TopLeftIsPredictedFromZero) {
  // t = 4, step 9: 200 -> 198 (22 * 9), 50 -> 54, 4 -> 0 (4/9 rounds to 0, within 4).
  // Partial alpha 100 -> 99; a later pixel predicted from its left neighbour: 190 - 198 = -8,
  // -8/9 rounds to -1, so 189.
  const Pixels in = pixels_of({{200, 50, 4, 100}, {190, 54, 0, 255}});
  const Pixels out = paeth_quantize({in, 2, 1}, 4);
  EXPECT_EQ(at(out, 0), (Rgba{198, 54, 0, 99}));
  EXPECT_EQ(at(out, 1), (Rgba{189, 54, 0, 255}));
}

TEST(PaethQuantize, PredictsFromAboveAndAboveLeft) {
  // 2x2, t = 1, step 3. Row 0: 10 -> 9; 30 -> a=9: 30-9 = 21 -> 9 + 21 = 30.
  // Row 1, x=0: a=c=0, b=9: prediction 9, 13 - 9 = 4 -> 4/3 rounds to 1 -> 12.
  // Row 1, x=1: a=12, b=30, c=9: p = 33, pa = 21, pb = 3, pc = 24 -> b = 30; 31 -> 30.
  const Pixels in = pixels_of({{10, 0, 0, 255}, {30, 0, 0, 255}, {13, 0, 0, 255}, {31, 0, 0, 255}});
  const Pixels out = paeth_quantize({in, 2, 2}, 1);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[4], 30);
  EXPECT_EQ(out[8], 12);
  EXPECT_EQ(out[12], 30);
}

TEST(PaethQuantize, TransparentZeroedAndPredictionsReadTheOutput) {
  // The transparent pixel is output as zeros, and its right neighbour is predicted from them.
  const Pixels in = pixels_of({{90, 90, 90, 0}, {200, 50, 4, 255}});
  const Pixels out = paeth_quantize({in, 2, 1}, 4);
  EXPECT_EQ(at(out, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(at(out, 1), (Rgba{198, 54, 0, 255}));
}

TEST(PaethQuantize, StaysWithinToleranceOnRandomImages) {
  const std::uint32_t w = 67, h = 45;
  std::mt19937 rng(4);
  Pixels in(std::size_t{w} * h * 4);
  for (auto& v : in) v = static_cast<std::uint8_t>(rng());
  for (std::size_t i = 3; i < in.size(); i += 16) in[i] = 255;
  for (std::size_t i = 7; i < in.size(); i += 16) in[i] = 0;
  for (std::uint8_t t : {1, 4, 32}) {
    const Pixels out = paeth_quantize({in, w, h}, t);
    for (std::size_t p = 0; p < in.size(); p += 4) {
      if (in[p + 3] == 0) {
        ASSERT_EQ(at(out, p / 4), (Rgba{0, 0, 0, 0}));
        continue;
      }
      if (in[p + 3] == 255) {
        ASSERT_EQ(out[p + 3], 255);
      }
      for (int c = 0; c < 4; ++c) ASSERT_LE(std::abs(out[p + c] - in[p + c]), t);
    }
  }
}

TEST(PaethQuantize, ToleranceZeroOnlyZeroesTransparentPixels) {
  const Pixels in = pixels_of({{1, 2, 3, 4}, {5, 6, 7, 0}, {8, 9, 10, 255}});
  EXPECT_EQ(paeth_quantize({in, 3, 1}, 0),
            pixels_of({{1, 2, 3, 4}, {0, 0, 0, 0}, {8, 9, 10, 255}}));
}

TEST(PaethQuantize, LargeImageFollowsFromItsOwnOutputEverywhere) {
  // Given the output to the left, above and above-left, each output pixel is fully determined;
  // check that relation everywhere on an image with runs of transparent and partial alpha.
  const std::uint32_t w = 400, h = 150;
  const int t = 4, q = 9;
  std::mt19937 rng(8);
  Pixels in(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<std::uint8_t>(i / 4 % w + rng() % 16);
  for (std::size_t i = 3; i < in.size(); i += 4)
    in[i] = rng() % 8 == 0 ? 0 : rng() % 2 ? 255 : in[i];
  const Pixels out = paeth_quantize({in, w, h}, t);
  auto o = [&](std::int64_t x, std::int64_t y, int ch) -> int {
    return x < 0 || y < 0 ? 0 : out[(y * w + x) * 4 + ch];
  };
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) {
      const std::size_t i = (y * w + x) * 4;
      if (in[i + 3] == 0) {
        ASSERT_EQ(at(out, i / 4), (Rgba{0, 0, 0, 0}));
        continue;
      }
      for (int ch = 0; ch < (in[i + 3] == 255 ? 3 : 4); ++ch) {
        const int a = o(x - 1, y, ch), b = o(x, y - 1, ch), c = o(x - 1, y - 1, ch);
        const int p = a + b - c;
        const int pred = (std::abs(p - a) <= std::abs(p - b) && std::abs(p - a) <= std::abs(p - c))
                             ? a
                             : (std::abs(p - b) <= std::abs(p - c) ? b : c);
        const int v = in[i + ch];
        const int k = static_cast<int>(std::lround((v - pred) / double(q)));
        const int want = std::clamp(std::clamp(pred + k * q, 0, 255), v - t, v + t);
        ASSERT_EQ(out[i + ch], want) << x << "," << y << " channel " << ch;
      }
    }
}
