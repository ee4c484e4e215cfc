/*
 * Locates installed applications' desktop entries and icons on freedesktop systems. xdg_data_dirs
 * builds the ordered folder list that find_desktop_entry and find_icon_file walk.
 * desktop_entry_icon reads the Icon key from an entry found that way. Filesystem checks take error
 * codes, so missing or unreadable folders are skipped and nothing is thrown.
 */
#include "platform/desktop_entries.h"

#include <cstdlib>
#include <fstream>

namespace ombrisk {
namespace fs = std::filesystem;
namespace {

// Any error counts as not a regular file.
bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

void add_list(std::vector<fs::path>& out, const char* value, std::string_view fallback) {
  // An unset or empty variable uses the fallback list. Empty and relative pieces are dropped:
  // "a::/b" adds only /b.
  std::string_view list = value && *value ? std::string_view(value) : fallback;
  while (!list.empty()) {
    auto colon = list.find(':');
    fs::path dir(list.substr(0, colon));
    if (dir.is_absolute()) out.push_back(dir);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
}

// A size folder name such as "64x64" or "64x64@2"; 0 when it is none.
unsigned folder_size(const std::string& name) {
  // The digits before the first x are the size: "64x64@2" gives 64, while "x64" and "scalable"
  // give 0. A value past 100000 is refused before the next digit, so v cannot overflow.
  auto x = name.find('x');
  if (x == 0 || x == std::string::npos) return 0;
  unsigned v = 0;
  for (std::size_t i = 0; i < x; ++i) {
    if (name[i] < '0' || name[i] > '9' || v > 100000) return 0;
    v = v * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return v;
}

}  // namespace

std::vector<fs::path> xdg_data_dirs(const std::optional<fs::path>& home) {
  std::vector<fs::path> dirs;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME counts only when it is absolute; otherwise ~/.local/share is used when the home
  // is known.
  if (data_home && fs::path(data_home).is_absolute()) {
    dirs.emplace_back(data_home);
  } else if (home) {
    dirs.push_back(*home / ".local/share");
  }
  add_list(dirs, std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share");
  // The Flatpak and Snap export folders come after the system list.
  if (home) dirs.push_back(*home / ".local/share/flatpak/exports/share");
  dirs.emplace_back("/var/lib/flatpak/exports/share");
  dirs.emplace_back("/var/lib/snapd/desktop");
  return dirs;
}

std::optional<fs::path> find_desktop_entry(std::span<const std::string_view> ids,
                                           const std::vector<fs::path>& data_dirs) {
  for (auto id : ids) {
    for (const auto& dir : data_dirs) {
      fs::path entry = dir / "applications" / (std::string(id) + ".desktop");
      if (is_regular(entry)) return entry;
    }
  }
  return std::nullopt;
}

std::optional<std::string> desktop_entry_icon(const fs::path& entry) {
  std::ifstream in(entry);
  std::string line;
  bool in_group = false;
  std::size_t read = 0;
  // Reading stops after about 1 MiB of line content (line feeds not counted), which bounds the
  // work on a huge file.
  while (std::getline(in, line) && (read += line.size()) < (1u << 20)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // Any other group header ends the [Desktop Entry] group, so keys in later groups are
      // ignored.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    // Keys such as Icon[de] or IconName fail the check below, because only spaces may sit between
    // Icon and =.
    if (!in_group || line.rfind("Icon", 0) != 0) continue;
    auto rest = std::string_view(line).substr(4);
    auto eq = rest.find('=');
    if (eq == std::string_view::npos ||
        rest.substr(0, eq).find_first_not_of(' ') != std::string_view::npos) {
      continue;
    }
    auto value = rest.substr(eq + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    // An empty Icon= value ends the search with nothing; no later line is tried.
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<fs::path> find_icon_file(std::string_view icon, unsigned size,
                                       const std::optional<fs::path>& home,
                                       const std::vector<fs::path>& data_dirs) {
  // An absolute name is used only if it is a regular file, and no theme lookup follows.
  if (fs::path(icon).is_absolute()) {
    return is_regular(fs::path(icon)) ? std::optional<fs::path>(fs::path(icon)) : std::nullopt;
  }
  // A name holding a slash is not looked up in the themes.
  if (icon.empty() || icon.find('/') != std::string_view::npos) return std::nullopt;
  std::vector<fs::path> themes;
  if (home) themes.push_back(*home / ".icons/hicolor");
  for (const auto& dir : data_dirs) themes.push_back(dir / "icons/hicolor");
  const std::string png = std::string(icon) + ".png";
  const std::string svg = std::string(icon) + ".svg";

  std::optional<fs::path> best;
  unsigned best_size = 0;
  // Prefers the smallest size at least as large as asked, else the largest below it. For 48, with
  // 32 and 64 found, 64 wins whatever the folder order, and a later 128 does not replace it.
  auto better = [&](unsigned s) {
    if (!best) return true;
    if (best_size >= size) return s >= size && s < best_size;
    return s > best_size;
  };
  for (const auto& theme : themes) {
    std::error_code ec;
    for (fs::directory_iterator it(theme, ec), end; !ec && it != end; it.increment(ec)) {
      const unsigned s = folder_size(it->path().filename().string());
      // Sizes that would not win are skipped before any file is checked.
      if (s == 0 || !better(s)) continue;
      fs::path candidate = it->path() / "apps" / png;
      if (is_regular(candidate)) {
        best = candidate;
        best_size = s;
      }
    }
  }
  // A PNG at least as large as asked beats an SVG. A smaller PNG is used only when no scalable SVG
  // exists.
  if (best && best_size >= size) return best;
  for (const auto& theme : themes) {
    fs::path candidate = theme / "scalable/apps" / svg;
    if (is_regular(candidate)) return candidate;
  }
  if (best) return best;
  // pixmaps is the last resort, with PNG tried before SVG in each folder.
  for (const auto& dir : data_dirs) {
    for (const auto& name : {png, svg}) {
      fs::path candidate = dir / "pixmaps" / name;
      if (is_regular(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace ombrisk
