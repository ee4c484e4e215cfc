/*
 * Reports, for each client, whether its configuration holds this program's entry and whether that
 * entry starts the running executable. collect_mcp_info also republishes, under a mutex, the (id,
 * desktop entry) list that icon_sources hands to the icon collector. Icons therefore follow the
 * latest collect_mcp_info call.
 */
#include "clients/client_status.h"

#include <mutex>

#include "clients/file_access.h"
#include "clients/json_entry.h"
#include "clients/program_path.h"
#include "clients/server_name.h"
#include "clients/toml_entry.h"

namespace ombrisk::clients {
namespace {

struct IconSources {
  std::mutex lock;
  std::vector<std::pair<std::string, fs::path>> list;
};

IconSources& shared_icon_sources() {
  static IconSources sources;
  return sources;
}

}  // namespace

std::optional<std::string> configured_command(const Client& client) {
  if (!client.config_path) return std::nullopt;
  auto text = read_config_text(*client.config_path);
  // An unreadable or non-UTF-8 file counts as no entry, the same as having no path; a missing file
  // reads as empty text.
  if (!text) return std::nullopt;
  const std::string body = text->value_or("");
  if (client.row->kind == ConfigKind::Toml) return toml_config_command(body);
  // VS Code rows always look under "servers", whatever servers_key holds.
  const std::string_view key = client.row->kind == ConfigKind::VsCode ? std::string_view("servers")
                                                                      : client.row->servers_key;
  return json_config_command(body, key);
}

Json client_status(const Client& client, std::string_view program) {
  const auto command = configured_command(client);
  // "added" needs the configured command to equal the running executable's path text exactly; any
  // other command gives "other".
  const char* status = !command ? "none" : *command == program ? "added" : "other";
  Json out = Json::object();
  out["id"] = client.row->id;
  out["label"] = client.row->label;
  out["path"] = client.config_path ? path_text(*client.config_path) : std::string();
  out["detected"] = client.detected();
  // Set only when the settings were found but the program was found missing; Unknown presence
  // never sets it.
  out["appMissing"] = client.presence.kind == Presence::Missing && client.config_detected;
  out["status"] = status;
  out["note"] = client.row->note;
  return out;
}

Json collect_mcp_info() {
  const std::string program = current_exe_string();
  const auto clients = detect_clients();
  {
    std::vector<std::pair<std::string, fs::path>> list;
    for (const auto& c : clients) {
      // Only installed clients found through a desktop entry have a file to take an icon from.
      if (c.presence.kind == Presence::Installed && c.presence.program) {
        list.emplace_back(std::string(c.row->id), *c.presence.program);
      }
    }
    auto& sources = shared_icon_sources();
    std::lock_guard guard(sources.lock);
    // The list is built outside the lock and only swapped in under it.
    sources.list = std::move(list);
  }
  Json out = Json::object();
  out["command"] = program;
  out["args"] = Json::array({kServerArg});
  out["devBuild"] = is_dev_build(program);
  out["clients"] = Json::array();
  for (const auto& c : clients) out["clients"].push_back(client_status(c, program));
  return out;
}

std::vector<std::pair<std::string, fs::path>> icon_sources() {
  auto& sources = shared_icon_sources();
  std::lock_guard guard(sources.lock);
  return sources.list;
}

}  // namespace ombrisk::clients
