#include "engine/methods/blurize.h"

#include <gtest/gtest.h>

#include <random>

#include "common/pixels.h"

using namespace ombrisk;
using namespace ombrisk::test;

namespace {}  // namespace

TEST(SelectiveBlur, AveragesOnlyCloseNeighboursWithTheCentreCountingTwice) {
  // Threshold 20: the middle pixel takes its left neighbour (10 away) but not its right (90).
  // (100 * 255 + 110 * 510) / 765 = 106.67 -> 107; the left pixel: (100 * 510 + 110 * 255) / 765
  // = 103.33 -> 103; the right pixel has no close neighbour and stays.
  const Pixels in = pixels_of({{100, 0, 0, 255}, {110, 0, 0, 255}, {200, 0, 0, 255}});
  const Pixels out = selective_blur({in, 3, 1}, 20);
  EXPECT_EQ(at(out, 0), (Rgba{103, 0, 0, 255}));
  EXPECT_EQ(at(out, 1), (Rgba{107, 0, 0, 255}));
  EXPECT_EQ(at(out, 2), (Rgba{200, 0, 0, 255}));
}

TEST(SelectiveBlur, ColourWeightedByAlphaAndAlphaByCount) {
  // Left: colour (100*200 + 50*200) / 400 = 75, alpha 400 / 3 = 133.33 -> 133.
  // Right: colour (50*400 + 100*100) / 500 = 60, alpha 500 / 3 = 166.67 -> 167.
  const Pixels in = pixels_of({{100, 100, 100, 100}, {50, 50, 50, 200}});
  const Pixels out = selective_blur({in, 2, 1}, 255);
  EXPECT_EQ(at(out, 0), (Rgba{75, 75, 75, 133}));
  EXPECT_EQ(at(out, 1), (Rgba{60, 60, 60, 167}));
}

TEST(SelectiveBlur, TransparentPixelsAndTheirWeight) {
  // A transparent pixel becomes 0,0,0,0; as a close neighbour it adds weight but no alpha, so
  // the alpha next to it drops: 20 / 3 = 6.67 -> 7, while the colour stays.
  const Pixels in = pixels_of({{9, 9, 9, 0}, {100, 100, 100, 10}});
  const Pixels out = selective_blur({in, 2, 1}, 255);
  EXPECT_EQ(at(out, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(at(out, 1), (Rgba{100, 100, 100, 7}));
}

TEST(SelectiveBlur, HalvesRoundAwayFromZero) {
  // Middle alpha: (2 * 11 + 10 + 10) / 4 = 10.5 -> 11.
  const Pixels in = pixels_of({{100, 100, 100, 10}, {100, 100, 100, 11}, {100, 100, 100, 10}});
  EXPECT_EQ(at(selective_blur({in, 3, 1}, 5), 1), (Rgba{100, 100, 100, 11}));
}

TEST(SelectiveBlur, EdgesUseOnlyInsideNeighboursAndIsolatedPixelsStay) {
  // 3x3 with a distinct centre: the centre has no close neighbour and stays; the corner (0,0)
  // sees (1,0), (0,1) and the centre, of which the first two are close.
  const Rgba bg{40, 40, 40, 255}, odd{41, 40, 40, 255}, centre{200, 10, 10, 255};
  const Pixels in = pixels_of({odd, bg, bg, bg, centre, bg, bg, bg, bg});
  const Pixels out = selective_blur({in, 3, 3}, 1);
  EXPECT_EQ(at(out, 4), centre);
  // Corner: (41*510 + 40*255 + 40*255) / 1020 = 40.5 -> 41.
  EXPECT_EQ(at(out, 0), (Rgba{41, 40, 40, 255}));
  // Top middle sees (0,0), (2,0), (0,1), (2,1) and itself: (41 + 40*3 + 40*2)*255 / 1530.
  // = (41 + 120 + 80) / 6 = 40.17 -> 40.
  EXPECT_EQ(at(out, 1), bg);
}

TEST(SelectiveBlur, LargeImageIsTheSameInBandsAsRowByRow) {
  // Big enough to be split over threads; each band must read its neighbours across the seams.
  const std::uint32_t w = 413, h = 331;
  std::mt19937 rng(9);
  Pixels in(std::size_t{w} * h * 4);
  for (auto& v : in) v = static_cast<std::uint8_t>(100 + rng() % 24);
  const Pixels out = selective_blur({in, w, h}, 12);
  // Every row, blurred on its own with its neighbour rows, so whatever the seams.
  for (std::uint32_t y = 1; y + 1 < h; ++y) {
    const Pixels strip(in.begin() + (y - 1) * w * 4, in.begin() + (y + 2) * w * 4);
    const Pixels blurred = selective_blur({strip, w, 3}, 12);
    ASSERT_TRUE(
        std::equal(blurred.begin() + w * 4, blurred.begin() + 2 * w * 4, out.begin() + y * w * 4))
        << "row " << y;
  }
}
