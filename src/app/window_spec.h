#pragma once
// How the core describes a window it wants built. Sizes and positions are logical pixels.
#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace ombrisk {

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Where a new window goes: left to the shell, centred on the screen, its outer top-left corner at
// a point, or centred over the main window's frame (place_near_main) and else on the screen.
struct ShellChosen {
  friend bool operator==(const ShellChosen&, const ShellChosen&) = default;
};
struct Centred {
  friend bool operator==(const Centred&, const Centred&) = default;
};
struct Position {
  double x = 0;
  double y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};
struct NearMain {
  friend bool operator==(const NearMain&, const NearMain&) = default;
};
using Placement = std::variant<ShellChosen, Centred, Position, NearMain>;

// Every field not set keeps the default of a new window.
struct WindowSpec {
  std::string label;                 // unique; also the page's name
  std::string page;                  // "support.html"
  std::optional<std::string> query;  // appended after "?" when present, as given
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<Size> min_size;
  Placement placement = ShellChosen{};
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool visible = true;  // false: hidden until its page shows it
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = false;  // for a window without decorations
  // A window built hidden is shown this long after it was built if its page has not shown it
  // yet; a main-loop timer that looks the window up by its label, so a closed window is skipped.
  std::optional<std::chrono::milliseconds> show_if_hidden_after;
};

}  // namespace ombrisk
