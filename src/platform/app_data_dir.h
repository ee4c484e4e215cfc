#pragma once
#include <filesystem>
#include <optional>

namespace ombrisk {

// The user's home folder: HOME when set and not empty, else the password database's entry.
// Nothing when that is not an absolute path.
std::optional<std::filesystem::path> home_folder();

// The per-user application-data folder: APPDATA when set, else $XDG_CONFIG_HOME when absolute,
// else the home folder's ".config". Computed afresh on each call. Nothing when no absolute folder
// can be named (APPDATA set empty or relative, no home): the program's files never land in the
// working directory.
std::optional<std::filesystem::path> app_data_dir();

}  // namespace ombrisk
