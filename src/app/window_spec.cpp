/*
 * Centres a window of logical size w×h over the main frame after dividing the frame's physical
 * coordinates by the scale; a NaN, zero or negative scale gives no placement.
 */
#include "app/window_spec.h"

#include <cmath>

namespace ombrisk {

std::optional<WindowPosition> place_near_main(const std::optional<WindowFrame>& main, double w,
                                              double h) {
  if (!main || !main->visible || main->minimized || !(main->scale > 0)) return std::nullopt;
  const double s = main->scale;
  const double lx = main->x / s, ly = main->y / s, lw = main->width / s, lh = main->height / s;
  // std::round rounds halves away from zero.
  return WindowPosition{std::round(lx + (lw - w) * 0.5), std::round(ly + (lh - h) * 0.5)};
}

}  // namespace ombrisk
