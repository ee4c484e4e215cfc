/*
 * Serves the activity-log commands. Reading entries and statistics runs on the blocking pool, and
 * the reply is sent from a follow-up task. Clearing and revealing the log run directly on the main
 * thread. Failures come back as error text; successful clear and reveal reply with JSON null.
 */
#include <system_error>

#include "app/args.h"
#include "app/commands.h"
#include "mcp/log_files.h"
#include "mcp/log_reader.h"

namespace ombrisk {
namespace {

// Number of entries read when the call gives no limit.
constexpr std::uint64_t kDefaultLogLimit = 200;

// Deletes the current file, then the rotated one; a missing file is not an error.
std::optional<std::string> clear_activity_log() {
  // Files are removed in order, and the first real error returns at once, so the rotated file is
  // left in place when removing the current one failed.
  for (const auto& file : {activity_log_path(), rotated_log_path()}) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return "Couldn't clear the log: " + ec.message();
    }
  }
  return std::nullopt;
}

std::optional<std::string> reveal_activity_log(ShellPort& shell) {
  const auto file = activity_log_path();
  if (file.empty()) return "No settings folder.";
  std::error_code ec;
  // An existing log is shown in the file manager. Otherwise its folder is created and opened, so
  // the user still lands where the log will be. If the path exists but is not a folder, nothing is
  // opened and no error is reported.
  if (std::filesystem::exists(file, ec)) return shell.reveal_file(file);
  const auto folder = file.parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec) return ec.message();
  if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return shell.open_folder(folder);
}

}  // namespace

void mcp_log_task(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_mcp_log(call.args);
  if (!args) return reply.error(args.error());
  const std::uint64_t limit = args->limit.value_or(kDefaultLogLimit);
  spawn_blocking(
      ctx.tasks, ctx.blocking, [limit] { return read_activity_log(limit); },
      [reply](Outcome<Json> outcome) {
        if (!outcome.value) return reply.error(outcome.failure);
        reply.json(std::move(*outcome.value));
      });
}

void mcp_log_stats_task(AppContext& ctx, const Call&, Responder reply) {
  spawn_blocking(
      ctx.tasks, ctx.blocking, [] { return activity_log_stats(); },
      [reply](Outcome<Json> outcome) {
        if (!outcome.value) return reply.error(outcome.failure);
        reply.json(std::move(*outcome.value));
      });
}

void mcp_log_clear(AppContext&, const Call&, Responder reply) {
  if (auto error = clear_activity_log()) return reply.error(*error);
  reply.json(nullptr);
}

void mcp_log_reveal(AppContext& ctx, const Call&, Responder reply) {
  if (auto error = reveal_activity_log(ctx.shell)) return reply.error(*error);
  reply.json(nullptr);
}

}  // namespace ombrisk
