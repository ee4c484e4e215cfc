/*
 * Reads the MCP activity log back for the window: the current file and the rotated one, each read
 * whole and dropped if it is not valid UTF-8. read_activity_log walks the current file's lines
 * from the end, then the rotated file's, and keeps each line that parses as bounded JSON until it
 * has `limit` entries. activity_log_stats counts newline bytes in both files and takes the newest
 * entry through read_activity_log(1).
 */
#include "mcp/log_reader.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "mcp/bounded_json.h"
#include "mcp/log_files.h"
#include "mcp/utf8_text.h"
#include "platform/read_file.h"

namespace ombrisk {
namespace {

using Json = nlohmann::ordered_json;

// Far above the 2 MiB at which the log rotates; a bigger file reads as unreadable.
constexpr std::uint64_t kMaxLogFileBytes = 64 << 20;

std::optional<std::string> read_bytes(const std::filesystem::path& file) {
  std::string bytes;
  // A true result from read_whole_file means the read failed, and the file then gives no bytes.
  if (read_whole_file(file, kMaxLogFileBytes, bytes)) return std::nullopt;
  return bytes;
}

// Appends the text's lines, last line first, until `out` holds `limit` values.
void collect_newest_first(std::string_view text, std::uint64_t limit, Json& out) {
  std::size_t end = text.size();
  while (out.size() < limit) {
    // Walks backwards one newline at a time; for "a\nb\n" the pieces are "", "b", then "a", and
    // the empty piece is also offered to the parser.
    const std::size_t lf = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t begin = lf == std::string_view::npos ? 0 : lf + 1;
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto value = parse_bounded_json(line)) out.push_back(std::move(*value));
    // With no newline left, the piece just handled was the file's first line.
    if (lf == std::string_view::npos) break;
    end = lf;
  }
}

}  // namespace

std::string read_log_file(const std::filesystem::path& file) {
  auto bytes = read_bytes(file);
  // Text that is not valid UTF-8 makes the whole file read as empty, not just the bad lines.
  if (!bytes || !is_valid_utf8(*bytes)) return {};
  return std::move(*bytes);
}

Json read_activity_log(std::uint64_t limit) {
  Json out = Json::array();
  if (limit == 0) return out;
  const std::string current = read_log_file(activity_log_path());
  const std::string rotated = read_log_file(rotated_log_path());
  // The current file goes first so newer entries lead, and the rotated file only fills the room
  // that is left.
  collect_newest_first(current, limit, out);
  collect_newest_first(rotated, limit, out);
  return out;
}

Json activity_log_stats() {
  std::uint64_t count = 0;
  for (const auto& file : {activity_log_path(), rotated_log_path()}) {
    // Counts newline bytes without the UTF-8 check, so lines that do not parse are counted too,
    // and a last line without a newline is not.
    if (auto bytes = read_bytes(file)) count += std::ranges::count(*bytes, '\n');
  }
  Json newest = read_activity_log(1);
  Json stats = Json::object();
  stats["count"] = count;
  stats["latest"] = newest.empty() ? Json(nullptr) : std::move(newest[0]);
  return stats;
}

}  // namespace ombrisk
