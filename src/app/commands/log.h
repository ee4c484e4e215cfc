/*
 * Argument record, decoder and handlers of the activity-log commands, in the same shape as the
 * other command headers.
 */
#pragma once
// The activity-log commands.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "base/result.h"
#include "engine/settings.h"

namespace ombrisk {

struct McpLogArgs {
  // Absent when the call gives no "limit"; the handler then uses its default.
  std::optional<std::uint64_t> limit;
};

Result<McpLogArgs> decode_mcp_log(const Json& args);

void mcp_log_task(AppContext& ctx, const Call& call, Responder reply);
void mcp_log_stats_task(AppContext& ctx, const Call& call, Responder reply);
void mcp_log_clear(AppContext& ctx, const Call& call, Responder reply);
void mcp_log_reveal(AppContext& ctx, const Call& call, Responder reply);

}  // namespace ombrisk
