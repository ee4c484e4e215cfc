#pragma once
// The running program's own file, as the clients' configurations should name it.
#include <filesystem>
#include <optional>
#include <string>

namespace ombrisk::clients {

// The program's file. After an update replaced it, the kernel names the old file with
// " (deleted)" appended; the file now at the original path is the one to name then, and none
// when nothing is there.
std::optional<std::filesystem::path> current_exe_path();

// The same as text (invalid UTF-8 shown as U+FFFD); empty when it cannot be told.
std::string current_exe_string();

// True for a program started from a development build tree.
bool is_dev_build(std::string_view program);

}  // namespace ombrisk::clients
