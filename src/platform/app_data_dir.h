#pragma once
#include <filesystem>

namespace ombrisk {

// The per-user application-data folder: APPDATA when set (even empty), else
// $XDG_CONFIG_HOME, else $HOME/.config. Computed afresh on each call.
std::filesystem::path app_data_dir();

}  // namespace ombrisk

#include <string_view>

namespace ombrisk {

// The application identifier: the name of the program's own folder inside app_data_dir().
inline constexpr std::string_view kAppIdentifier = "app.ombrisk.desktop";

inline std::filesystem::path app_folder() { return app_data_dir() / kAppIdentifier; }

}  // namespace ombrisk
