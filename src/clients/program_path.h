#pragma once
// The running program's own file, as the clients' configurations should name it.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/result.h"

namespace ombrisk::clients {

// The program's file. After an update replaced it, the kernel names the old file with
// " (deleted)" appended; the file now at the original path is the one to name then, and none
// when nothing is there.
std::optional<std::filesystem::path> current_exe_path();

// What the kernel's link text names: itself, or for "… (deleted)" the file now at the original
// path when there is one.
std::optional<std::filesystem::path> exe_from_link(const std::filesystem::path& link);

// The path as it may be written into a configuration: refused when unknown or not UTF-8, rather
// than written with replacement characters.
Result<std::string> program_for_entry(const std::optional<std::filesystem::path>& exe);

// The same as text (invalid UTF-8 shown as U+FFFD); empty when it cannot be told.
std::string current_exe_string();

// True for a program started from a development build tree.
bool is_dev_build(std::string_view program);

}  // namespace ombrisk::clients
