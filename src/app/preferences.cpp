#include "app/preferences.h"

#include <system_error>

#include "app/args.h"
#include "app/commands.h"
#include "mcp/preferences_gate.h"
#include "platform/file_write.h"
#include "support/user_folder.h"

namespace ombrisk {
namespace {

// Written beside the target and renamed over it, so a reader (an MCP server process checking
// "mcpEnabled") sees the old record or the new one, never a missing or partial file.
std::error_code store(const std::filesystem::path& file, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return ec;
  auto temp = file;
  temp.replace_extension("json.tmp");
  if ((ec = write_file(temp, text))) return ec;
  std::filesystem::rename(temp, file, ec);
  return ec;
}

}  // namespace

std::optional<std::filesystem::path> preferences_path() {
  auto folder = user_app_folder();
  if (!folder) return std::nullopt;
  return *folder / "preferences.json";
}

void load_preferences(AppContext&, const Call&, Responder reply) {
  Json value = Json::object();
  if (auto path = preferences_path()) {
    if (auto parsed = mcp::read_preferences_file(*path)) value = std::move(*parsed);
  }
  reply.json(std::move(value));
}

void save_preferences(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_save_preferences(call.args);
  if (!args) return reply.error(args.error());
  auto path = preferences_path();
  if (!path) return reply.error("No settings folder.");
  const std::string text = args->preferences.dump(2, ' ', false, Json::error_handler_t::replace);
  if (auto ec = store(*path, text)) return reply.error(ec.message());
  ctx.shell.emit_all("preferences-changed", args->preferences);
  reply.json(nullptr);
}

}  // namespace ombrisk
