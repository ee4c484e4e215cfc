/*
 * Finds the running program's file through /proc/self/exe, turns it into the text a client
 * configuration may hold, and tells a development build by its path. current_exe_path feeds both
 * program_for_entry and current_exe_string.
 */
#include "clients/program_path.h"

#include <sys/stat.h>

#include <algorithm>

#include "clients/file_access.h"

namespace ombrisk::clients {

std::optional<fs::path> exe_from_link(const fs::path& exe) {
  if (exe.empty()) return std::nullopt;
  constexpr std::string_view kDeleted = " (deleted)";
  const std::string& text = exe.native();
  // Example: "/opt/ombrisk (deleted)" loses its 10-byte suffix to give "/opt/ombrisk". That path
  // is kept only if stat, which follows links, finds a regular file there.
  if (!text.ends_with(kDeleted)) return exe;
  fs::path replaced = text.substr(0, text.size() - kDeleted.size());
  struct stat st {};
  if (::stat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return replaced;
  return std::nullopt;
}

std::optional<fs::path> current_exe_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe_from_link(exe);
}

Result<std::string> program_for_entry(const std::optional<fs::path>& exe) {
  if (!exe) return fail("Couldn't tell where this program is, so nothing was written.");
  if (!is_utf8(exe->native())) {
    return fail("This program's path " + path_text(*exe) +
                " isn't valid UTF-8, so it can't be written into a configuration.");
  }
  return exe->native();
}

std::string current_exe_string() {
  auto exe = current_exe_path();
  return exe ? path_text(*exe) : std::string();
}

bool is_dev_build(std::string_view program) {
  std::string p(program);
  // Backslashes become slashes first, so "C:\src\target\debug\x" matches too.
  std::replace(p.begin(), p.end(), '\\', '/');
  return p.find("/target/debug/") != std::string::npos ||
         p.find("/target/release/") != std::string::npos;
}

}  // namespace ombrisk::clients
