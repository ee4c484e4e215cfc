#pragma once
// What the window branch of start-up decides before any window exists.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "app/window_spec.h"

namespace ombrisk {

// The file named on the command line (the arguments after the program path): options beginning
// with "-" are skipped; the first other argument ends the scan and counts only when it names an
// existing file that is not a folder.
std::optional<std::filesystem::path> pending_open_from_args(std::span<const std::string> args);

// The main window: created hidden with the application, shown when its page asks.
WindowSpec main_window_spec();

}  // namespace ombrisk
