// Times the client registration in a scratch home where all nine clients are present (folders,
// configuration files, commands, desktop entries with icons):
//   mcp_info, first call in the process and the median of later calls;
//   mcp_icons, first call (every icon drawn) and later calls (cache hits);
//   adding and removing the entry in a 5 MB JSON and a 5 MB TOML configuration.
// Options: --repeat N (default 20); --root DIR keeps the scratch home in DIR and reuses it when
// it is there, so a second run after dropping the page cache times a cold mcp_info.
// Prints one line per figure: "name first_ms median_ms".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "clients/client_icons.h"
#include "clients/client_status.h"
#include "clients/set_entry.h"
#include "engine/save/png.h"

namespace fs = std::filesystem;
using namespace ombrisk;

namespace {

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

double ms_of(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* name, const std::function<void()>& fn, int repeat) {
  const double first = ms_of(fn);
  std::vector<double> later;
  for (int i = 0; i < repeat; ++i) later.push_back(ms_of(fn));
  std::sort(later.begin(), later.end());
  std::printf("%-24s %9.3f %9.3f\n", name, first, later.empty() ? 0.0 : later[later.size() / 2]);
}

std::string big_json() {
  std::string s = "{\n  \"numStartups\": 12,\n  // many projects\n  \"projects\": {\n";
  for (int i = 0; s.size() < 5'000'000; ++i) {
    s += "    \"/home/ann/p" + std::to_string(i) +
         "\": {\"allowedTools\": [], \"history\": [{\"display\": \"fix the build\", "
         "\"pastedContents\": {}}], \"mcpServers\": {}},\n";
  }
  s += "    \"last\": {}\n  },\n  \"mcpServers\": {\n    \"fs\": {\"command\": \"npx\"}\n  }\n}\n";
  return s;
}

std::string big_toml() {
  std::string s = "model = \"o3\"\n\n";
  for (int i = 0; s.size() < 5'000'000; ++i) {
    s += "[projects.\"/home/ann/p" + std::to_string(i) + "\"]\ntrust_level = \"trusted\"\n\n";
  }
  return s + "[mcp_servers.fs]\ncommand = \"npx\"\n";
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 20;
  fs::path root = fs::temp_directory_path() / ("ombrisk-bench-" + std::to_string(getpid()));
  bool keep = false;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--repeat") repeat = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--root") root = argv[i + 1], keep = true;
  }
  const bool reuse = keep && fs::exists(root);
  const fs::path home = root / "home", share = root / "share";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_DIRS", share.c_str(), 1);
  ::setenv("PATH", (root / "bin").c_str(), 1);
  for (const char* v : {"APPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "CODEX_HOME"}) ::unsetenv(v);

  if (reuse) {
    report(
        "mcp_info (reused home)", [] { clients::collect_mcp_info(); }, repeat);
    return 0;
  }
  const std::string servers = "{\"mcpServers\": {\"fs\": {\"command\": \"npx\"}}}\n";
  write(home / ".config/Claude/claude_desktop_config.json", servers);
  write(home / ".claude.json", servers);
  write(home / ".codex/config.toml", "[mcp_servers.fs]\ncommand = \"npx\"\n");
  write(home / ".cursor/mcp.json", servers);
  write(home / ".config/Code/User/mcp.json", "{\"servers\": {}}\n");
  write(home / ".codeium/windsurf/mcp_config.json", servers);
  write(home / ".gemini/settings.json", servers);
  write(home / ".gemini/config/mcp_config.json", servers);
  write(home / ".config/zed/settings.json", "// Zed\n{\n  \"context_servers\": {},\n}\n");
  for (const char* cmd : {"claude", "codex", "gemini"}) {
    write(root / "bin" / cmd, "#!/bin/sh\n");
    fs::permissions(root / "bin" / cmd, fs::perms::owner_all);
  }
  const std::vector<std::uint8_t> icon(256 * 256 * 4, 180);
  auto png = encode_png_rgba({icon, 256, 256}, Compression::Fast);
  for (const char* entry :
       {"claude-desktop", "cursor", "code", "windsurf", "antigravity", "dev.zed.Zed"}) {
    write(share / "applications" / (std::string(entry) + ".desktop"),
          "[Desktop Entry]\nName=x\nIcon=" + std::string(entry) + "\n");
    write(share / "icons/hicolor/256x256/apps" / (std::string(entry) + ".png"),
          std::string(png->begin(), png->end()));
  }

  report(
      "mcp_info", [] { clients::collect_mcp_info(); }, repeat);
  report(
      "mcp_icons", [] { clients::collect_client_icons(); }, repeat);

  write(home / ".claude.json", big_json());
  write(home / ".codex/config.toml", big_toml());
  const int edits = std::max(1, repeat / 4);
  report(
      "add+remove 5 MB JSON",
      [] {
        if (!clients::set_client_entry("claude-code", true)) std::abort();
        if (!clients::set_client_entry("claude-code", false)) std::abort();
      },
      edits);
  report(
      "add+remove 5 MB TOML",
      [] {
        if (!clients::set_client_entry("codex", true)) std::abort();
        if (!clients::set_client_entry("codex", false)) std::abort();
      },
      edits);
  report(
      "status 5 MB JSON", [] { clients::collect_mcp_info(); }, edits);

  if (keep) {
    write(home / ".claude.json", servers);
    write(home / ".codex/config.toml", "[mcp_servers.fs]\ncommand = \"npx\"\n");
  } else {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  return 0;
}
