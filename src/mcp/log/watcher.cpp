/*
 * Follows the activity log by byte offset. Each poll reads from the last offset to the file's end,
 * keeps only complete lines, parses each as bounded JSON and moves the offset past the last line
 * feed. watch_activity_log starts at the file's current length. It polls on a fixed interval until
 * its stop token fires, passing each non-empty batch to emit.
 */
#include "mcp/log/watcher.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "base/json.h"
#include "base/utf8.h"
#include "mcp/log/files.h"

namespace ombrisk {
namespace {

// A missing or unreadable file counts as empty.
std::uint64_t file_length(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

}  // namespace

std::uint64_t initial_log_offset(const std::filesystem::path& file) { return file_length(file); }

LogPoll poll_activity_log(const std::filesystem::path& file, std::uint64_t offset) {
  const std::uint64_t size = file_length(file);
  // A file shorter than the offset was rotated or replaced, so reading restarts at 0; e.g. offset
  // 5000 against a new 300-byte file reads all 300 bytes.
  if (size < offset) offset = 0;
  LogPoll poll{offset, Json::array()};
  if (size == offset) return poll;

  std::ifstream in(file, std::ios::binary);
  if (!in) return poll;
  in.seekg(static_cast<std::streamoff>(offset));
  std::string window(size - offset, '\0');
  in.read(window.data(), static_cast<std::streamsize>(window.size()));
  if (in.bad()) return poll;
  window.resize(static_cast<std::size_t>(in.gcount()));

  // Only bytes up to the last line feed are used, so a trailing partial line stays unread until a
  // later poll finds its line feed.
  const std::size_t last_lf = window.rfind('\n');
  if (last_lf == std::string::npos) return poll;
  const std::string text = utf8_lossy(std::string_view(window).substr(0, last_lf + 1));
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto value = parse_bounded_json(line)) poll.entries.push_back(std::move(*value));
  }
  // last_lf counts raw file bytes from before utf8_lossy, so the offset stays aligned with the
  // file even if the converted text differs in length.
  poll.offset = offset + last_lf + 1;
  return poll;
}

void watch_activity_log(const std::function<void(const Json&)>& emit,
                        std::chrono::milliseconds interval, std::stop_token stop) {
  const auto file = activity_log_path();
  std::uint64_t offset = initial_log_offset(file);
  std::mutex mutex;
  std::condition_variable_any wake;
  while (true) {
    {
      std::unique_lock lock(mutex);
      // The predicate is never true, so the wait returns false even when a stop request wakes it;
      // the separate stop_requested check catches that case before another poll.
      if (wake.wait_for(lock, stop, interval, [] { return false; }) || stop.stop_requested()) {
        return;
      }
    }
    LogPoll poll = poll_activity_log(file, offset);
    offset = poll.offset;
    if (!poll.entries.empty()) emit(poll.entries);
  }
}

}  // namespace ombrisk
