#pragma once
// Watching the activity log for entries that MCP processes append while the window runs.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>

#include "base/json.h"

namespace ombrisk {

struct LogPoll {
  std::uint64_t offset = 0;      // where the next look continues
  Json entries = Json::array();  // new values, oldest first
};

// Where watching starts: the file's current length, so older entries are never announced.
std::uint64_t initial_log_offset(const std::filesystem::path& file);

// One look at the file. A shorter file (rotated, cleared or replaced) is read from its start;
// a line still being written waits for the next look; lines that are not JSON are passed over
// for good.
LogPoll poll_activity_log(const std::filesystem::path& file, std::uint64_t offset);

// Looks at activity_log_path() every `interval` until `stop` is requested, calling `emit` with
// each non-empty batch of new entries.
void watch_activity_log(const std::function<void(const Json&)>& emit,
                        std::chrono::milliseconds interval, std::stop_token stop);

}  // namespace ombrisk
