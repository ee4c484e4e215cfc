#include "app/place_near_main.h"

#include <gtest/gtest.h>

using namespace ombrisk;

TEST(PlaceNearMain, CentresOverTheMainFrameInLogicalPixels) {
  struct Case {
    MainFrame main;
    double w, h;
    std::optional<std::pair<double, double>> want;
  };
  const Case cases[] = {
      // Scale 1.5: (200, 100) and 1200 × 800 logical.
      {{true, false, 1.5, 300, 150, 1800, 1200}, 560, 640, std::pair{520.0, 180.0}},
      // 310.5 and 70.5 round away from zero, on either side of it.
      {{true, false, 1.0, 0, 0, 1181, 781}, 560, 640, std::pair{311.0, 71.0}},
      {{true, false, 1.0, -1000, -200, 1181, 781}, 560, 640, std::pair{-690.0, -130.0}},
      // A hidden or minimized main window, or one that cannot be measured, is no reference.
      {{false, false, 1.0, 0, 0, 1181, 781}, 560, 640, std::nullopt},
      {{true, true, 1.0, 0, 0, 1181, 781}, 560, 640, std::nullopt},
      {{true, false, 0.0, 0, 0, 1181, 781}, 560, 640, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place_near_main(c.main, c.w, c.h), c.want)
        << c.main.x << "," << c.main.y << " scale " << c.main.scale;
  }
}
