/*
 * Handles the AI-client registration commands. Each one runs its work on the blocking pool through
 * reply_from_blocking, which turns the outcome into a reply.
 */
#include "app/args.h"
#include "app/commands.h"
#include "clients/client_icons.h"
#include "clients/client_status.h"
#include "clients/set_entry.h"

namespace ombrisk {
namespace {

template <class Work>
void reply_from_blocking(AppContext& ctx, const Responder& reply, Work work) {
  spawn_blocking(ctx.tasks, ctx.blocking, std::move(work), [reply](auto outcome) {
    if (!outcome.value) return reply.error(outcome.failure);
    auto& value = *outcome.value;
    // Work that returns plain Json replies with it directly; any other result is treated as a
    // Result and replies with its error on failure.
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Json>) {
      reply.json(std::move(value));
    } else {
      if (!value) return reply.error(value.error());
      reply.json(std::move(*value));
    }
  });
}

}  // namespace

void mcp_info_task(AppContext& ctx, const Call&, Responder reply) {
  reply_from_blocking(ctx, reply, [] { return clients::collect_mcp_info(); });
}

void mcp_set_task(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_mcp_set(call.args);
  // Arguments are decoded on the calling thread, so a bad id or add fails before any work is
  // spawned.
  if (!args) return reply.error(args.error());
  reply_from_blocking(ctx, reply, [args = std::move(*args)] {
    return clients::set_client_entry(args.id, args.add);
  });
}

void mcp_icons_task(AppContext& ctx, const Call&, Responder reply) {
  reply_from_blocking(ctx, reply, [] { return clients::collect_client_icons(); });
}

}  // namespace ombrisk
