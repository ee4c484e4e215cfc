/*
 * Command handlers for the activity log. A read takes an optional limit and runs the read or the
 * statistics on the blocking pool, replying when the work is done. Clearing and revealing run at
 * once on the calling thread. Revealing falls back to opening the log's folder when the file does
 * not exist yet.
 */
#include <system_error>

#include "app/commands/arguments.h"
#include "app/commands/log.h"
#include "mcp/log/files.h"
#include "mcp/log/reader.h"

namespace ombrisk {

Result<McpLogArgs> decode_mcp_log(const Json& args) {
  ArgReader r("mcp_log", args);
  McpLogArgs out{r.optional_u64("limit")};
  if (!r.ok()) return r.error();
  return out;
}

namespace {

// Number of entries asked of the reader when the call gives no "limit".
constexpr std::uint64_t kDefaultLogLimit = 200;

// Deletes the current file, then the rotated one; a missing file is not an error.
Status clear_activity_log() {
  // Both files are tried in turn; the first real error stops the loop and the later file is left
  // in place.
  for (const auto& file : {activity_log_path(), rotated_log_path()}) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return fail("Couldn't clear the log: " + ec.message());
    }
  }
  return {};
}

// Shows the log file in the file manager when it exists; otherwise creates its folder and opens
// that instead. A folder that still is not a directory afterwards ends in success with nothing
// opened.
Status reveal_activity_log(ShellPort& shell) {
  const auto file = activity_log_path();
  if (file.empty()) return fail("No settings folder.");
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return shell.reveal_file(file);
  const auto folder = file.parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  if (!std::filesystem::is_directory(folder, ec)) return {};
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
        // An empty value means the blocking job itself failed, and the failure text is sent in its
        // place.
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
  if (auto cleared = clear_activity_log(); !cleared) return reply.error(cleared.error());
  reply.json(nullptr);
}

void mcp_log_reveal(AppContext& ctx, const Call&, Responder reply) {
  if (auto revealed = reveal_activity_log(ctx.shell); !revealed)
    return reply.error(revealed.error());
  reply.json(nullptr);
}

}  // namespace ombrisk
