#pragma once
// Reading the activity log that the MCP server processes append to.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/json.h"

namespace ombrisk {

// The file read whole as text; empty when it is missing, unreadable or not valid UTF-8.
std::string read_log_file(const std::filesystem::path& file);

// The newest entries first, from the current file and then the rotated one; lines that are not
// JSON are skipped and do not count. At most `limit` values.
Json read_activity_log(std::uint64_t limit);

// {"count": line feeds in both files, "latest": the newest entry or null}.
Json activity_log_stats();

}  // namespace ombrisk
