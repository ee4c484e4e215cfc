#pragma once
// Where the MCP activity log lives: written by MCP processes, read by the window process.
#include <filesystem>

#include "platform/app_data_dir.h"

namespace ombrisk {

inline std::filesystem::path activity_log_path() { return app_folder() / "mcp-log.jsonl"; }
inline std::filesystem::path rotated_log_path() { return app_folder() / "mcp-log.1.jsonl"; }

}  // namespace ombrisk
