/*
 * Loads and saves the preferences record, a JSON file in the user's program folder. Loading
 * answers an empty object when the folder cannot be named or the file cannot be read. Saving
 * writes the whole value the page sends, pretty-printed, through a temporary file and a rename,
 * and then tells every window the new value.
 */
#include "app/commands/preferences.h"

#include <system_error>

#include "app/commands/arguments.h"
#include "base/json.h"
#include "mcp/preferences_gate.h"
#include "platform/app_files.h"
#include "platform/file_write.h"

namespace ombrisk {

Result<SavePreferencesArgs> decode_save_preferences(const Json& args) {
  ArgReader r("save_preferences", args);
  // The whole "preferences" value is kept as given; no field inside it is checked here.
  SavePreferencesArgs out{r.any("preferences")};
  if (!r.ok()) return r.error();
  return out;
}

namespace {

// Written beside the target and renamed over it, so a reader (an MCP server process checking
// "mcpEnabled") sees the old record or the new one, never a missing or partial file.
Status store(const std::filesystem::path& file, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(ec.message());
  auto temp = file;
  // For "preferences.json" this gives "preferences.json.tmp" in the same folder, so the rename
  // stays on one file system.
  temp.replace_extension("json.tmp");
  if ((ec = write_file(temp, text))) return fail(ec.message());
  std::filesystem::rename(temp, file, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace

std::optional<std::filesystem::path> preferences_path() {
  const auto files = app_files();
  if (!files) return std::nullopt;
  return files->preferences();
}

void load_preferences(AppContext&, const Call&, Responder reply) {
  Json value = Json::object();
  if (auto path = preferences_path()) {
    // A missing or unparsable file leaves the empty object as the reply.
    if (auto parsed = mcp::read_preferences_file(*path)) value = std::move(*parsed);
  }
  reply.json(std::move(value));
}

void save_preferences(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_save_preferences(call.args);
  if (!args) return reply.error(args.error());
  auto path = preferences_path();
  if (!path) return reply.error("No settings folder.");
  const std::string text = to_pretty(args->preferences);
  if (auto stored = store(*path, text); !stored) return reply.error(stored.error());
  // Sent only after the file is in place, so a window that reloads on this event reads the new
  // record.
  ctx.shell.emit_all("preferences-changed", args->preferences);
  reply.json(nullptr);
}

}  // namespace ombrisk
