#pragma once
// The AI-client registration commands: what is installed and registered, adding or removing our
// entry, and the clients' icons.
#include <string>

#include "app/app_context.h"
#include "base/result.h"

namespace ombrisk {

struct McpSetArgs {
  std::string id;
  bool add = false;
};
Result<McpSetArgs> decode_mcp_set(const Json& args);

void mcp_info_task(AppContext& ctx, const Call& call, Responder reply);
void mcp_set_task(AppContext& ctx, const Call& call, Responder reply);
void mcp_icons_task(AppContext& ctx, const Call& call, Responder reply);

}  // namespace ombrisk
