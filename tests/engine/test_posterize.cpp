#include "engine/methods/posterize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/pixels.h"

using namespace ombrisk;
using namespace ombrisk::test;

namespace {

Pixels random_pixels(std::size_t count, unsigned seed, bool partial_alpha) {
  std::mt19937 rng(seed);
  Pixels p(count * 4);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(rng());
  if (!partial_alpha)
    for (std::size_t i = 3; i < p.size(); i += 4) p[i] = p[i] < 128 ? 0 : 255;
  return p;
}

}  // namespace

TEST(Posterize, MoreThan255LevelsCopiesExactly) {
  const Pixels in = pixels_of({{10, 20, 30, 0}, {1, 2, 3, 4}, {250, 251, 252, 255}});
  EXPECT_EQ(posterize_pixels({in, 3, 1}, 256, false, 1.0f), in);
  EXPECT_EQ(posterize_pixels({in, 3, 1}, 1000, true, 1.0f), in);
}

TEST(Posterize, TwoLevelsSplitBetweenClustersAtTheLowestPoint) {
  // Red 0, 10 | 200, 210: every split between 10 and 200 gains the same, the lowest is taken,
  // giving the means 5 and 205. 105 lies exactly between them and goes to the lower level.
  const Pixels in =
      pixels_of({{0, 7, 0, 255}, {10, 7, 0, 255}, {200, 7, 0, 255}, {210, 7, 0, 255}});
  const Pixels out = posterize_pixels({in, 4, 1}, 2, false, 0.0f);
  EXPECT_EQ(at(out, 0), (Rgba{5, 7, 0, 255}));
  EXPECT_EQ(at(out, 1), (Rgba{5, 7, 0, 255}));
  EXPECT_EQ(at(out, 2), (Rgba{205, 7, 0, 255}));
  EXPECT_EQ(at(out, 3), (Rgba{205, 7, 0, 255}));

  // Transparent probes add no colour weight but are still mapped.
  Pixels with_transparent = in;
  for (int r : {105, 106})
    with_transparent.insert(with_transparent.end(), {std::uint8_t(r), 7, 0, 0});
  const Pixels mapped = posterize_pixels({with_transparent, 6, 1}, 2, false, 0.0f);
  EXPECT_EQ(at(mapped, 4), (Rgba{5, 7, 0, 0}));
  EXPECT_EQ(at(mapped, 5), (Rgba{205, 7, 0, 0}));
}

TEST(Posterize, ColoursWeightedByOpacityAndAlphaMeanRoundsHalfAway) {
  // One level per colour channel: the opacity-weighted mean 0.2 * 100 + 0.8 * 200 = 180; the
  // transparent pixel's red 7 has no weight. Alpha keeps its three intervals: 0, the mean of 51
  // and 204 (127.5, so 128) and 255.
  const Pixels in = pixels_of({{100, 0, 0, 51}, {200, 0, 0, 204}, {7, 0, 0, 0}});
  const Pixels out = posterize_pixels({in, 3, 1}, 1, false, 0.0f);
  EXPECT_EQ(at(out, 0), (Rgba{180, 0, 0, 0}));
  EXPECT_EQ(at(out, 1), (Rgba{180, 0, 0, 255}));
  EXPECT_EQ(at(out, 2), (Rgba{180, 0, 0, 0}));
}

TEST(Posterize, AlphaAlwaysHasZeroAndFullLevels) {
  // All alpha in the middle: 0 and 255 are still levels, next to the mean 100.
  const Pixels in = pixels_of({{0, 0, 0, 90}, {0, 0, 0, 110}, {0, 0, 0, 100}});
  const Pixels out = posterize_pixels({in, 3, 1}, 2, false, 0.0f);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out[i * 4 + 3], 100);

  // L = 2 leaves at most two levels per colour channel and at most three for alpha.
  const Pixels random = random_pixels(64 * 64, 7, true);
  const Pixels reduced = posterize_pixels({random, 64, 64}, 2, false, 0.0f);
  for (int c = 0; c < 4; ++c) {
    std::vector<int> seen;
    for (std::size_t i = c; i < reduced.size(); i += 4) seen.push_back(reduced[i]);
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_LE(seen.size(), c == 3 ? 3u : 2u) << "channel " << c;
    if (c == 3) {
      EXPECT_EQ(seen.front(), 0);
      EXPECT_EQ(seen.back(), 255);
    }
  }
}

TEST(Posterize, AllTransparentMapsColoursToZero) {
  const Pixels in = pixels_of({{10, 20, 30, 0}, {200, 100, 50, 0}});
  const Pixels out = posterize_pixels({in, 2, 1}, 8, false, 0.0f);
  EXPECT_EQ(out, Pixels(8, 0));
}

TEST(Posterize, TransparentPixelsKeepMappedColoursWithoutDithering) {
  const Pixels in = pixels_of({{0, 0, 0, 255}, {200, 200, 200, 255}, {190, 10, 90, 0}});
  const Pixels out = posterize_pixels({in, 3, 1}, 2, false, 0.0f);
  EXPECT_EQ(at(out, 2), (Rgba{200, 0, 0, 0}));
}

// Dithering on an image whose levels are known: two opaque anchors give each colour channel the
// levels 0 and 200, every other pixel is transparent (no colour weight) with random colours, so
// alpha has the levels 0 and 255. The expected output comes from a plain two-dimensional
// transcription of serpentine Floyd-Steinberg.
Pixels dither_reference(const Pixels& in, int width, int height, float level) {
  const float s = std::min(1.0f, level) * 0.9f;
  const std::vector<std::vector<float>> levels = {{0, 200}, {0, 200}, {0, 200}, {0, 255}};
  std::vector<std::vector<float>> err(height + 1, std::vector<float>((width + 2) * 4, 0.0f));
  Pixels out(in.size());
  for (int y = 0; y < height; ++y) {
    const int dir = y % 2 == 0 ? 1 : -1;
    for (int i = 0; i < width; ++i) {
      const int x = dir == 1 ? i : width - 1 - i;
      for (int c = 0; c < 4; ++c) {
        float& own = err[y][(x + 1) * 4 + c];
        const float v = std::clamp(float(in[(y * width + x) * 4 + c]) + own, 0.0f, 255.0f);
        float q = levels[c][0];
        for (float l : levels[c])
          if (std::abs(l - v) < std::abs(q - v)) q = l;
        out[(y * width + x) * 4 + c] = static_cast<std::uint8_t>(q);
        const float e = (v - q) * s;
        err[y][(x + 1 + dir) * 4 + c] += e * 7 * 0.0625f;
        err[y + 1][(x + 1 - dir) * 4 + c] += e * 3 * 0.0625f;
        err[y + 1][(x + 1) * 4 + c] += e * 5 * 0.0625f;
        err[y + 1][(x + 1 + dir) * 4 + c] += e * 1 * 0.0625f;
      }
      const std::uint8_t a = in[(y * width + x) * 4 + 3];
      if (a == 0 || a == 255) out[(y * width + x) * 4 + 3] = a;
    }
  }
  return out;
}

TEST(Posterize, DitherIsSerpentineFloydSteinberg) {
  const int w = 9, h = 6;
  std::mt19937 rng(3);
  Pixels in(w * h * 4);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = (i % 4 == 3) ? 0 : std::uint8_t(rng());
  const std::size_t last = (w * h - 1) * 4, before = (w * h - 2) * 4;
  std::fill_n(&in[before], 4, 0);
  in[before + 3] = 255;
  std::fill_n(&in[last], 4, 200);
  in[last + 3] = 255;

  for (float level : {0.5f, 0.7f, 1.0f, 3.0f}) {
    const Pixels expected = dither_reference(in, w, h, level);
    // Both levels occur, so errors really travel.
    EXPECT_NE(std::count(expected.begin(), expected.end(), 200), 0);
    EXPECT_NE(std::count(expected.begin(), expected.end(), 0), 0);
    EXPECT_EQ(posterize_pixels({in, w, h}, 2, true, level), expected) << "ditherLevel " << level;
  }
}

TEST(Posterize, DitherStrengthFollowsTheLevel) {
  // Levels 0 and 200. Red 90 quantizes to 0 with error 90 * s, of which 7/16 goes right:
  // at s = 0.9 that is 35.44 and lifts the next red 70 past the midpoint 100; at s = 0.45 not.
  const Pixels in = pixels_of({{0, 0, 0, 255}, {200, 0, 0, 255}, {90, 0, 0, 0}, {70, 0, 0, 0}});
  EXPECT_EQ(posterize_pixels({in, 4, 1}, 2, true, 1.0f)[12], 200);
  EXPECT_EQ(posterize_pixels({in, 4, 1}, 2, true, 3.0f)[12], 200);
  EXPECT_EQ(posterize_pixels({in, 4, 1}, 2, true, 0.5f)[12], 0);
  // No dithering when the level is not above 0.
  EXPECT_EQ(posterize_pixels({in, 4, 1}, 2, true, 0.0f),
            posterize_pixels({in, 4, 1}, 2, false, 1.0f));
}

TEST(Posterize, OpaqueAndTransparentStaySoAndRunsRepeat) {
  const Pixels in = random_pixels(97 * 31, 11, true);
  for (bool dither : {false, true}) {
    for (std::uint32_t levels : {2u, 5u, 32u}) {
      const Pixels out = posterize_pixels({in, 97, 31}, levels, dither, 1.0f);
      for (std::size_t i = 3; i < in.size(); i += 4) {
        if (in[i] == 0 || in[i] == 255) {
          ASSERT_EQ(out[i], in[i]) << "pixel " << i / 4;
        }
      }
      EXPECT_EQ(out, posterize_pixels({in, 97, 31}, levels, dither, 1.0f));
    }
  }
}

TEST(Posterize, LargeImageDependsOnItsColoursNotTheirOrder) {
  // Large enough to be counted in bands on several threads.
  const std::uint32_t w = 410, h = 330;
  Pixels in = random_pixels(std::size_t{w} * h, 5, false);
  const Pixels a = posterize_pixels({in, w, h}, 6, false, 0.0f);
  std::vector<std::uint32_t> order(std::size_t{w} * h);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(1));
  Pixels shuffled(in.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    std::copy_n(&in[order[i] * 4], 4, &shuffled[i * 4]);
  const Pixels b = posterize_pixels({shuffled, w, h}, 6, false, 0.0f);
  for (std::size_t i = 0; i < order.size(); ++i)
    ASSERT_EQ(0, std::memcmp(&a[order[i] * 4], &b[i * 4], 4)) << i;
}
