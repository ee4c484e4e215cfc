#pragma once
// Where the MCP activity log lives: written by MCP processes, read by the window process.
#include <filesystem>

#include "platform/app_files.h"

namespace ombrisk {

// Empty when there is no data folder: every file call on an empty path fails, so the log then
// reads as empty and is never written (never into the working folder).
inline std::filesystem::path activity_log_path() {
  const auto files = app_files();
  return files ? files->activity_log() : std::filesystem::path();
}
inline std::filesystem::path rotated_log_path() {
  const auto files = app_files();
  return files ? files->rotated_log() : std::filesystem::path();
}

}  // namespace ombrisk
