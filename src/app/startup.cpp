#include "app/startup.h"

#include <system_error>

namespace ombrisk {

std::optional<std::filesystem::path> pending_open_from_args(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (!arg.empty() && arg.front() == '-') continue;
    std::error_code ec;
    // is_regular_file follows links; anything else (a folder, a device, nothing) opens nothing.
    if (!arg.empty() && std::filesystem::is_regular_file(arg, ec))
      return std::filesystem::path(arg);
    return std::nullopt;
  }
  return std::nullopt;
}

WindowSpec main_window_spec() {
  WindowSpec s;
  s.label = "main";
  s.page = "index.html";
  s.title = "Ombrisk";
  s.size = {1180, 780};
  s.min_size = WindowSize{480, 400};
  s.visible = false;
  return s;
}

}  // namespace ombrisk
