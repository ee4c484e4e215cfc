#pragma once
// The file and folder facilities the client registration needs, in one small place, over the
// platform's helpers: the home folder, reading a configuration safely, and replacing it
// atomically while keeping its permission bits and any symbolic link in front of it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/result.h"

namespace ombrisk::clients {

namespace fs = std::filesystem;

// The user's home folder; none when no absolute one can be named, so nothing is ever built
// relative to the working folder.
std::optional<fs::path> home_folder();

// The base of the application-data folder, when it names an absolute path.
std::optional<fs::path> roaming_folder();

// Files larger than this are not configuration files.
inline constexpr std::uintmax_t kMaxConfigBytes = std::uintmax_t{64} << 20;

// The whole file as UTF-8 text; none when nothing is there. Anything but a regular file, an
// oversized file or text that is not UTF-8 is an error "Couldn't read {path}: {reason}".
Result<std::optional<std::string>> read_config_text(const fs::path& path);

// Replaces the file through write_atomic (exclusive temporary sibling, permission bits kept).
// A symbolic link at `path` stays a link: the file it points to is the one replaced.
std::error_code write_config_file(const fs::path& path, std::string_view text);

// Copies `from` to `to` unless anything exists at `to`; the copy keeps the permission bits.
// Failures are not reported: a backup never stops a write.
void copy_once(const fs::path& from, const fs::path& to);

// The path's bytes as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const fs::path& path);
bool is_utf8(std::string_view bytes);

}  // namespace ombrisk::clients
