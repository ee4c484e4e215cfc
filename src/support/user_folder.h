#pragma once
// The program's folder for the user's own files (preferences, installation identifier).
#include <filesystem>
#include <optional>

#include "platform/app_data_dir.h"

namespace ombrisk {

// Nothing when the application-data folder cannot be named as an absolute path (APPDATA set
// empty, no home directory): the program's files never land in the working directory.
inline std::optional<std::filesystem::path> user_app_folder() {
  const auto base = app_data_dir();
  if (!base.is_absolute()) return std::nullopt;
  return base / kAppIdentifier;
}

}  // namespace ombrisk
