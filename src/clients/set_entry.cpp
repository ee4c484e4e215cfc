/*
 * Writes this program's entry into one detected client's configuration. set_client_entry finds the
 * client, reads its file and hands the text to the TOML or JSON editor chosen by the client's
 * kind. It writes through write_client_config only when the editor returns new text, then reports
 * the client's status afresh.
 */
#include "clients/set_entry.h"

#include "clients/file_access.h"
#include "clients/json_entry.h"
#include "clients/program_path.h"
#include "clients/toml_entry.h"

namespace ombrisk::clients {
namespace {

constexpr std::string_view kBackupSuffix = ".ombrisk-backup";

}  // namespace

Result<bool> write_client_config(const fs::path& path, std::string_view text) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail("Couldn't create " + path_text(path.parent_path()) + ": " + ec.message());
  }
  std::error_code ec;
  // symlink_status does not follow links, so a link counts as existing and is backed up even when
  // it dangles. An error here leaves no backup.
  if (fs::exists(fs::symlink_status(path, ec))) {
    copy_once(path, fs::path(path.native() + std::string(kBackupSuffix)));
  }
  if (auto err = write_config_file(path, text)) {
    return fail("Couldn't write " + path_text(path) + ": " + err.message());
  }
  return true;
}

Result<Json> set_client_entry(std::string_view id, bool add) {
  const auto clients = detect_clients();
  const Client* client = nullptr;
  for (const auto& c : clients) {
    // There is no break, so with repeated ids the last match wins.
    if (c.row->id == id) client = &c;
  }
  if (!client) return fail("Unknown app: " + std::string(id));
  if (!client->config_path) return fail("No config file for this app on this system.");
  const fs::path& path = *client->config_path;

  std::string program;
  // For a removal the program stays empty and is never looked up, so an unknown program path does
  // not block a removal.
  if (add) {
    auto p = program_for_entry(current_exe_path());
    if (!p) return fail(p.error());
    program = std::move(*p);
  }
  auto text = read_config_text(path);
  if (!text) return fail(text.error());
  // When the read gives no text (an empty optional), an empty body is edited.
  const std::string body = text->value_or("");
  const std::string shown = path_text(path);

  Result<std::optional<std::string>> edited =
      client->row->kind == ConfigKind::Toml
          ? edit_toml_config(body, shown, program, add)
          : edit_json_config(
                body, shown,
                {client->row->kind == ConfigKind::VsCode ? "servers" : client->row->servers_key,
                 client->row->kind == ConfigKind::VsCode},
                program, add);
  if (!edited) return fail(edited.error());
  if (*edited) {
    auto written = write_client_config(path, **edited);
    if (!written) return fail(written.error());
  }
  return client_status(*client, current_exe_string());
}

}  // namespace ombrisk::clients
