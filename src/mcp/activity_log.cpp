/*
 * Builds and appends activity-log entries for MCP requests. A process-wide state, made on first
 * use, holds a session id derived from random bytes, a description of the launching process and
 * the client label. Setters and readers lock its mutex, and log_mcp_activity works from a copy, so
 * building the entry happens outside the lock. Each entry becomes one compact JSON line appended
 * to the log file in the data folder. That file is first moved aside once it passes
 * kLogRotateBytes.
 */
#include "mcp/activity_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>

#include "mcp/log_files.h"
#include "mcp/parent_process.h"
#include "platform/file_write.h"
#include "platform/random.h"

namespace ombrisk::mcp {

namespace {

struct SharedLogState {
  std::mutex mutex;
  McpLogState state = init_mcp_log_state();
};

// A function-local static is initialised once, thread-safely, on the first call, so the random
// session id is made only when the log is first used.
SharedLogState& shared_state() {
  static SharedLogState shared;
  return shared;
}

}  // namespace

McpLogState init_mcp_log_state() {
  std::array<std::uint8_t, 16> bytes{};
  random_bytes(bytes);
  std::string hex;
  // The session is the first 8 characters of the text uuid_v4_from builds from the random bytes,
  // with its dashes dropped.
  for (char c : uuid_v4_from(bytes)) {
    if (c != '-') hex += c;
  }
  return McpLogState{hex.substr(0, 8), std::nullopt, parent_process_description()};
}

void set_log_client(std::string label) {
  auto& shared = shared_state();
  std::lock_guard lock(shared.mutex);
  shared.state.client = std::move(label);
}

McpLogState log_state_snapshot() {
  auto& shared = shared_state();
  std::lock_guard lock(shared.mutex);
  return shared.state;
}

std::uint64_t unix_millis_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

Json build_log_entry(const McpLogState& state, std::string_view method,
                     const std::optional<std::string>& tool, const std::optional<Json>& args,
                     const LogOutcome& outcome, std::uint64_t ts, std::uint64_t now, bool blocked) {
  auto text_or_null = [](const std::optional<std::string>& s) { return s ? Json(*s) : Json(); };
  Json entry = Json::object();
  entry["ts"] = ts;
  // The time spent since ts; if the clock stepped back so that now is before ts, 0 is stored
  // instead of an unsigned wraparound.
  entry["ms"] = now >= ts ? now - ts : 0;
  entry["session"] = state.session;
  entry["client"] = text_or_null(state.client);
  entry["parent"] = text_or_null(state.parent);
  entry["method"] = std::string(method);
  entry["tool"] = text_or_null(tool);
  entry["args"] = args ? *args : Json();
  entry["ok"] = outcome.ok();
  entry["blocked"] = blocked;
  // Exactly one of result and error is non-null, chosen by whether the outcome succeeded.
  entry["result"] = outcome.ok() ? outcome.value() : Json();
  entry["error"] = outcome.ok() ? Json() : Json(outcome.error());
  return entry;
}

void append_log_line(const std::filesystem::path& folder, std::string_view line) {
  namespace fs = std::filesystem;
  if (folder.empty()) return;  // no data folder
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The folder must be a directory after creation; a plain file in its place ends logging quietly.
  if (ec || !fs::is_directory(folder, ec)) return;
  const fs::path current = folder / activity_log_path().filename();
  const auto size = fs::file_size(current, ec);
  // E.g. a file of 2 MiB plus one byte is renamed to the rotated name, replacing any earlier
  // rotated file, and the open below starts a new one; exactly 2 MiB is not yet rotated.
  if (!ec && size > kLogRotateBytes) {
    // Another process may rotate at the same moment; a lost race only delays rotation.
    fs::rename(current, folder / rotated_log_path().filename(), ec);
  }
  // O_NONBLOCK: a FIFO in the log's place must not stop the server (no reader: the open fails).
  const int fd =
      ::open(current.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return;
  // One write per whole line, so lines of concurrent processes never interleave.
  std::string whole(line);
  whole += '\n';
  (void)write_all(fd, whole);  // logging never fails the request
  ::close(fd);
}

void log_mcp_activity(std::string_view method, const std::optional<std::string>& tool,
                      const std::optional<Json>& args, const LogOutcome& outcome, std::uint64_t ts,
                      bool blocked) {
  try {
    // The copy is taken under the lock, so a concurrent set_log_client cannot change the state
    // while the entry is built.
    const McpLogState state = log_state_snapshot();
    const Json entry =
        build_log_entry(state, method, tool, args, outcome, ts, unix_millis_now(), blocked);
    // With no data folder the log path is empty, so its parent is empty too and append_log_line
    // returns at once.
    append_log_line(activity_log_path().parent_path(), to_compact(entry));
  } catch (...) {
    // Logging never changes a reply.
  }
}

}  // namespace ombrisk::mcp
