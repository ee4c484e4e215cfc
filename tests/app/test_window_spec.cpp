/*
 * Tests place_near_main. It converts the main window's physical outer frame to logical pixels by
 * its scale and centres a window of the given logical size over it, rounding halves away from
 * zero. It gives nothing when the main window is absent, hidden or minimized.
 */
#include <gtest/gtest.h>

#include "app/window_spec.h"

namespace ombrisk {
namespace {

TEST(PlaceNearMain, CentresOverTheOuterFrameInLogicalPixels) {
  struct Case {
    WindowFrame main;
    double w, h;
    double x, y;
  };
  const Case cases[] = {
      // Scale 1.5: (300,150) and 1800×1200 physical are (200,100) and 1200×800 logical.
      {{300, 150, 1800, 1200, 1.5, true, false}, 560, 640, 520, 180},
      // Halves round away from zero: 310.5 → 311, 70.5 → 71.
      {{0, 0, 1181, 781, 1.0, true, false}, 560, 640, 311, 71},
      // Left of the screen's origin: -10.5 → -11.
      {{-100, 0, 580, 640, 1.0, true, false}, 600, 640, -110, 0},
  };
  for (const auto& c : cases) {
    // The result is an optional position; its x and y are compared with the expected values.
    auto at = place_near_main(c.main, c.w, c.h);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->x, c.x);
    EXPECT_EQ(at->y, c.y);
  }
}

TEST(PlaceNearMain, NoneWithoutAVisibleMainWindow) {
  EXPECT_FALSE(place_near_main(std::nullopt, 560, 640));
  EXPECT_FALSE(place_near_main(WindowFrame{0, 0, 800, 600, 1, false, false}, 560, 640));
  EXPECT_FALSE(place_near_main(WindowFrame{0, 0, 800, 600, 1, true, true}, 560, 640));
}

}  // namespace
}  // namespace ombrisk
