#pragma once
// The activity log: one JSON line per answered request, shared by every MCP process.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "mcp/json_line.h"

namespace ombrisk::mcp {

// Past this size the current file is moved aside before the next entry.
inline constexpr std::uintmax_t kLogRotateBytes = 2 * 1024 * 1024;

struct McpLogState {
  std::string session;                // 8 lower-case hex digits, fixed for the process
  std::optional<std::string> client;  // label from the last initialize
  std::optional<std::string> parent;  // "name (pid N)" of the launching process
};

// Success carries the entry's "result"; failure its "error" text.
using LogOutcome = Result<Json>;

McpLogState init_mcp_log_state();

// The process-wide state, created on first use.
void set_log_client(std::string label);
McpLogState log_state_snapshot();

// Unix milliseconds from the system clock; 0 before 1970.
std::uint64_t unix_millis_now();

Json build_log_entry(const McpLogState& state, std::string_view method,
                     const std::optional<std::string>& tool, const std::optional<Json>& args,
                     const LogOutcome& outcome, std::uint64_t ts, std::uint64_t now, bool blocked);

// Appends one line (a line feed is added) to folder/"mcp-log.jsonl", rotating first when the
// file is past the limit. Creates the folder. Silent on every failure.
void append_log_line(const std::filesystem::path& folder, std::string_view line);

// Writes one entry to the log in the program's data folder. Never fails.
void log_mcp_activity(std::string_view method, const std::optional<std::string>& tool,
                      const std::optional<Json>& args, const LogOutcome& outcome, std::uint64_t ts,
                      bool blocked);

}  // namespace ombrisk::mcp
