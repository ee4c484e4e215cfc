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

#include <string_view>

namespace ombrisk {

// The application identifier: the name of the program's own folder inside app_data_dir().
inline constexpr std::string_view kAppIdentifier = "app.ombrisk.desktop";

// The folder of every file the program keeps for the user; nothing when there is no data folder.
inline std::optional<std::filesystem::path> app_folder() {
  auto base = app_data_dir();
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

}  // namespace ombrisk
