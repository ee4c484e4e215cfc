/*
 * Converts the main frame from physical to logical pixels and centres the new size on it, rounded.
 * Example: scale 2, x 200, width 1600 and w 400 give 100 + (800 − 400) / 2 = 300.
 */
#include "app/place_near_main.h"

#include <cmath>

namespace ombrisk {

std::optional<std::pair<double, double>> place_near_main(const MainFrame& main, double w,
                                                         double h) {
  if (!main.visible || main.minimized) return std::nullopt;
  if (!(main.scale > 0) || !std::isfinite(main.scale)) return std::nullopt;
  const double lx = main.x / main.scale, ly = main.y / main.scale;
  const double lw = main.width / main.scale, lh = main.height / main.scale;
  // std::round takes halves away from zero.
  const double x = std::round(lx + (lw - w) * 0.5);
  const double y = std::round(ly + (lh - h) * 0.5);
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return std::pair{x, y};
}

}  // namespace ombrisk
