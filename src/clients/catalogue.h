#pragma once
// The nine AI clients this program can register with, and what this machine shows of them.
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ombrisk::clients {

namespace fs = std::filesystem;

enum class ConfigKind { Json, VsCode, Toml };

// Which base folder a client's paths start from.
enum class Base { Home, Roaming, Codex };

// How to tell that a client's own settings are on this machine.
enum class Evidence {
  Folder,        // `where` is a folder
  FileOrFolder,  // `where` is a file, or else `alt` is a folder
  AnyFile,       // one of `names` inside `where` is a file
  AnyFolder,     // one of `names` inside `where` is a folder
};

struct ClientRow {
  std::string_view id;
  std::string_view label;
  ConfigKind kind;
  std::string_view servers_key;  // Json only
  Base base;
  std::string_view config;  // relative to the base
  Evidence evidence;
  std::string_view where;  // relative to the base; empty for the base itself
  std::string_view alt;
  std::span<const std::string_view> names;
  std::span<const std::string_view> cli_names;    // commands looked for in the usual folders
  std::span<const std::string_view> linux_names;  // desktop-entry identifiers
  bool may_be_packaged;                           // not finding the program proves nothing
  std::string_view note;
};

// The catalogue, in its fixed order.
std::span<const ClientRow> client_catalogue();

enum class Presence { Installed, Missing, Unknown };

struct AppPresence {
  Presence kind = Presence::Unknown;
  // Installed and found through a desktop entry: that entry's file.
  std::optional<std::filesystem::path> program;
};

struct Client {
  const ClientRow* row = nullptr;
  std::optional<std::filesystem::path> config_path;  // none without a usable base folder
  bool config_detected = false;
  AppPresence presence;

  bool detected() const { return presence.kind == Presence::Installed || config_detected; }
};

// The nine clients as this machine shows them now: detected ones first, each group in
// catalogue order. Every question the file system cannot answer counts as no.
std::vector<Client> detect_clients();

}  // namespace ombrisk::clients
