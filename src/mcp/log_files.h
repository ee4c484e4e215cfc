#pragma once
// Where the MCP activity log lives: written by MCP processes, read by the window process.
#include <filesystem>

#include "platform/app_data_dir.h"

namespace ombrisk {

// Empty when there is no data folder: every file call on an empty path fails, so the log then
// reads as empty and is never written (never into the working folder).
inline std::filesystem::path log_folder_file(const char* name) {
  const auto folder = app_folder();
  return folder ? *folder / name : std::filesystem::path();
}
inline std::filesystem::path activity_log_path() { return log_folder_file("mcp-log.jsonl"); }
inline std::filesystem::path rotated_log_path() { return log_folder_file("mcp-log.1.jsonl"); }

}  // namespace ombrisk
