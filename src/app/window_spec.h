#pragma once
// How a page asks for a window: the settings every secondary window is described by. Sizes and
// positions are logical pixels.
#include <chrono>
#include <optional>
#include <string>

namespace ombrisk {

struct WindowSize {
  double width = 0;
  double height = 0;
};

struct WindowPosition {
  double x = 0;
  double y = 0;
};

enum class Placement { Shell, Centred, At };

struct WindowSpec {
  std::string label;
  std::string page;  // a compiled-in page, with an optional query: "settings.html?tab=mcp"
  std::string title;
  WindowSize size;
  std::optional<WindowSize> min_size;
  Placement placement = Placement::Shell;
  WindowPosition position;  // the outer top-left corner, with Placement::At
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = false;
  // For a window built hidden: shown after this delay if its page has not shown it by then.
  std::optional<std::chrono::milliseconds> show_if_hidden_after;
};

// A window's frame as the shell reads it: outer position and size in physical pixels.
struct WindowFrame {
  double x = 0, y = 0, width = 0, height = 0;
  double scale = 1;
  bool visible = false;
  bool minimized = false;
};

// Where a new window of inner size w×h goes to sit centred over the main window's frame; none
// when the main window is absent, hidden or minimized (the caller then centres it).
std::optional<WindowPosition> place_near_main(const std::optional<WindowFrame>& main, double w,
                                              double h);

}  // namespace ombrisk
