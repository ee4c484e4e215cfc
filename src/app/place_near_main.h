#pragma once
// Where to put a new window so that it is centred over the main window.
#include <optional>
#include <utility>

namespace ombrisk {

// The main window as the shell reports it: outer frame in physical pixels.
struct MainFrame {
  bool visible = false;
  bool minimized = false;
  double scale = 1;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The outer top-left corner, in whole logical pixels, for a window of inner size w × h; nothing
// when the main window is hidden or minimized, or its frame cannot be measured (the caller then
// centres the window on the screen).
std::optional<std::pair<double, double>> place_near_main(const MainFrame& main, double w, double h);

}  // namespace ombrisk
