#pragma once
// The remembered size, position and modes of each window between runs (never its visibility).
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ombrisk {

// Logical pixels; the position is the outer top-left corner.
struct WindowState {
  double x = 0, y = 0;
  double width = 0, height = 0;
  bool maximized = false;
  bool fullscreen = false;
  bool decorations = true;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

using WindowStates = std::map<std::string, WindowState, std::less<>>;

// The setup chooser and the token palette place themselves every time.
bool window_state_remembered(std::string_view label);

// A missing, unreadable or damaged file gives no states; damaged entries are skipped.
WindowStates read_window_states(const std::filesystem::path& file);
WindowStates parse_window_states(std::string_view text);
std::string window_states_text(const WindowStates& states);
Status write_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace ombrisk
