/*
 * Decides whether a client application is on this machine. presence_search gathers the places to
 * look once: command folders under the home folder, each PATH entry, and the data folders for
 * desktop entries. find_presence then checks one client row against them. A matching desktop entry
 * wins, then any executable file with one of the row's command names.
 */
#include "clients/presence.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/desktop_entries.h"

namespace ombrisk::clients {
namespace {

// Searched before the PATH entries, each relative to the home folder.
constexpr std::string_view kUserCommandDirs[] = {".npm-global/bin", ".local/bin", ".volta/bin",
                                                 ".bun/bin", ".claude/local"};

// stat follows symbolic links, so a link to a regular file with any execute bit counts.
bool is_executable_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

PresenceSearch presence_search(const std::optional<fs::path>& home) {
  PresenceSearch search;
  if (home) {
    for (auto dir : kUserCommandDirs) search.command_dirs.push_back(*home / dir);
  }
  // As the shell reads PATH: ":" separates, and an empty entry is the working folder.
  if (const char* path = std::getenv("PATH")) {
    std::string_view list(path);
    while (true) {
      auto colon = list.find(':');
      auto entry = list.substr(0, colon);
      // Example: "/usr/bin::/bin" gives "/usr/bin", "." and "/bin".
      search.command_dirs.emplace_back(entry.empty() ? std::string_view(".") : entry);
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  search.data_dirs = xdg_data_dirs(home);
  return search;
}

AppPresence find_presence(const ClientRow& row, const PresenceSearch& search) {
  if (auto entry = find_desktop_entry(row.linux_names, search.data_dirs)) {
    return {Presence::Installed, std::move(entry)};
  }
  for (auto name : row.cli_names) {
    for (const auto& dir : search.command_dirs) {
      if (is_executable_file(dir / name)) return {Presence::Installed, std::nullopt};
    }
  }
  // Rows with no desktop names, or that may be packaged, are Unknown rather than Missing when
  // nothing is found.
  const bool unknown = row.linux_names.empty() || row.may_be_packaged;
  return {unknown ? Presence::Unknown : Presence::Missing, std::nullopt};
}

}  // namespace ombrisk::clients
