/*
 * Holds the fixed table of client rows and turns it into Client records for this machine.
 * detect_clients resolves the three base folders once. For each row it derives the config path
 * under that row's base, tests the row's Evidence kind against the file system, and asks
 * presence.h whether the program is installed. File-system errors read as false. A stable
 * partition then moves detected clients ahead, keeping table order within each group.
 */
#include "clients/catalogue.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "clients/file_access.h"
#include "clients/presence.h"

namespace ombrisk::clients {
namespace {

// An array cannot have zero elements, so kEmpty is a zero-length span over a one-element array,
// used by rows with no names of a kind.
constexpr std::string_view kNone[] = {""};
constexpr std::span<const std::string_view> kEmpty = std::span(kNone).first(0);

// Gemini CLI counts as present when any of these is a file inside .gemini.
constexpr std::string_view kGeminiFiles[] = {"settings.json", "oauth_creds.json",
                                             "google_accounts.json", "GEMINI.md"};
// Antigravity counts as present when any of these is a folder inside .gemini.
constexpr std::string_view kAntigravityFolders[] = {"antigravity", "antigravity-ide",
                                                    "antigravity-cli", "config"};
constexpr std::string_view kClaude[] = {"claude"};
constexpr std::string_view kCodex[] = {"codex"};
constexpr std::string_view kCursor[] = {"cursor"};
constexpr std::string_view kCode[] = {"code"};
constexpr std::string_view kWindsurf[] = {"windsurf"};
constexpr std::string_view kGemini[] = {"gemini"};
constexpr std::string_view kAntigravity[] = {"antigravity-ide", "antigravity"};
constexpr std::string_view kZed[] = {"zed", "zeditor"};

constexpr std::string_view kClaudeDesktopEntries[] = {"claude-desktop", "claude"};
constexpr std::string_view kCodeEntries[] = {"code", "com.visualstudio.code", "code_code"};
constexpr std::string_view kZedEntries[] = {"dev.zed.Zed", "dev.zed.Zed-Preview", "zed"};

// Zed reads its settings from the lower-case folder on Linux.
const ClientRow kCatalogue[] = {
    {"claude-desktop", "Claude Desktop", ConfigKind::Json, "mcpServers", Base::Roaming,
     "Claude/claude_desktop_config.json", Evidence::Folder, "Claude", "", kEmpty, kEmpty,
     kClaudeDesktopEntries, true, "Quit and reopen Claude afterwards."},
    {"claude-code", "Claude Code", ConfigKind::Json, "mcpServers", Base::Home, ".claude.json",
     Evidence::FileOrFolder, ".claude.json", ".claude", kEmpty, kClaude, kEmpty, false,
     "Added for every project (user scope). Start a new session afterwards."},
    {"codex", "ChatGPT & Codex", ConfigKind::Toml, "", Base::Codex, "config.toml", Evidence::Folder,
     "", "", kEmpty, kCodex, kEmpty, true,
     "The ChatGPT desktop app, the Codex CLI and the IDE extension share this config. Restart "
     "them afterwards."},
    {"cursor", "Cursor", ConfigKind::Json, "mcpServers", Base::Home, ".cursor/mcp.json",
     Evidence::Folder, ".cursor", "", kEmpty, kCursor, kCursor, false,
     "Restart Cursor afterwards."},
    {"vscode", "VS Code", ConfigKind::VsCode, "servers", Base::Roaming, "Code/User/mcp.json",
     Evidence::Folder, "Code/User", "", kEmpty, kCode, kCodeEntries, false,
     "For GitHub Copilot's agent mode. Reload the window afterwards."},
    {"windsurf", "Windsurf", ConfigKind::Json, "mcpServers", Base::Home,
     ".codeium/windsurf/mcp_config.json", Evidence::Folder, ".codeium/windsurf", "", kEmpty,
     kWindsurf, kWindsurf, false, "Refresh the MCP list in Cascade afterwards."},
    {"gemini", "Gemini CLI", ConfigKind::Json, "mcpServers", Base::Home, ".gemini/settings.json",
     Evidence::AnyFile, ".gemini", "", kGeminiFiles, kGemini, kEmpty, false,
     "Start a new session afterwards."},
    {"antigravity", "Antigravity", ConfigKind::Json, "mcpServers", Base::Home,
     ".gemini/config/mcp_config.json", Evidence::AnyFolder, ".gemini", "", kAntigravityFolders,
     kAntigravity, kAntigravity, false,
     "Google's Antigravity app, IDE and CLI share this config. Refresh its MCP servers "
     "afterwards."},
    {"zed", "Zed", ConfigKind::Json, "context_servers", Base::Roaming, "zed/settings.json",
     Evidence::Folder, "zed", "", kEmpty, kZed, kZedEntries, false,
     "Added to Zed's settings.json (its comments are kept). Zed picks it up straight away."},
};

// Used only when nothing at all exists at Antigravity's usual config path and something exists
// here.
constexpr std::string_view kAntigravityFallback = ".gemini/antigravity/mcp_config.json";

// Each check passes an error_code, so a failure returns false instead of throwing.
bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Anything that exists and is not a folder counts as a file, with links followed.
bool is_file(const fs::path& p) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

// symlink_status does not follow the link, so a dangling link still counts as existing.
bool exists_at_all(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// An empty relative part means the base itself, e.g. Codex's empty `where` makes the Codex base
// folder its evidence.
fs::path join(const fs::path& base, std::string_view rel) {
  return rel.empty() ? base : base / fs::path(rel);
}

struct Bases {
  std::optional<fs::path> home, roaming, codex;

  // Any value that is neither Home nor Roaming maps to codex.
  const std::optional<fs::path>& of(Base b) const {
    return b == Base::Home ? home : b == Base::Roaming ? roaming : codex;
  }
};

Bases base_folders() {
  Bases b;
  b.home = home_folder();
  b.roaming = roaming_folder();
  // A set CODEX_HOME wins even when it is relative or empty; the Codex base then stays unknown
  // instead of falling back to home.
  if (const char* codex = std::getenv("CODEX_HOME")) {
    if (fs::path(codex).is_absolute()) b.codex = codex;
  } else if (b.home) {
    b.codex = *b.home / ".codex";
  }
  return b;
}

// Claude Code, for example, is detected by a .claude.json file or a .claude folder in home; `alt`
// is joined to the base, not to `where`.
bool config_evidence(const ClientRow& row, const fs::path& base) {
  const fs::path where = join(base, row.where);
  switch (row.evidence) {
    case Evidence::Folder:
      return is_folder(where);
    case Evidence::FileOrFolder:
      return is_file(where) || is_folder(join(base, row.alt));
    case Evidence::AnyFile:
      return std::any_of(row.names.begin(), row.names.end(),
                         [&](std::string_view n) { return is_file(where / n); });
    case Evidence::AnyFolder:
      return std::any_of(row.names.begin(), row.names.end(),
                         [&](std::string_view n) { return is_folder(where / n); });
  }
  return false;
}

}  // namespace

std::span<const ClientRow> client_catalogue() { return kCatalogue; }

std::vector<Client> detect_clients() {
  const Bases bases = base_folders();
  // Built once from the home folder and shared by every row.
  const PresenceSearch search = presence_search(bases.home);
  std::vector<Client> clients;
  for (const auto& row : kCatalogue) {
    Client c;
    c.row = &row;
    // Without its base folder a client gets no config path and no config evidence, though its
    // program presence is still looked up.
    if (const auto& base = bases.of(row.base)) {
      c.config_path = join(*base, row.config);
      c.config_detected = config_evidence(row, *base);
      // Because dangling links count as existing, a broken link at the usual path keeps that path.
      if (row.id == "antigravity" && !exists_at_all(*c.config_path)) {
        const fs::path fallback = join(*base, kAntigravityFallback);
        if (exists_at_all(fallback)) c.config_path = fallback;
      }
    }
    c.presence = find_presence(row, search);
    clients.push_back(std::move(c));
  }
  // stable_partition keeps catalogue order inside both the detected and the undetected group.
  std::stable_partition(clients.begin(), clients.end(),
                        [](const Client& c) { return c.detected(); });
  return clients;
}

}  // namespace ombrisk::clients
