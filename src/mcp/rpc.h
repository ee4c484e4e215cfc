#pragma once
// One JSON-RPC message to its reply: the MCP methods and the tool gate.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "mcp/json_line.h"
#include "platform/program.h"

namespace ombrisk::mcp {

// The same version that the window application reports.
inline constexpr std::string_view kServerVersion = kAppVersion;
inline constexpr std::string_view kLatestProtocolVersion = "2025-06-18";

// What a tool gives back: its JSON result, or a message for the agent.
using ToolOutcome = Result<Json>;
using ToolFunction = std::function<ToolOutcome(const Json& arguments)>;

// The tools behind tools/call; the server wires the engine's, tests their own.
struct Tools {
  ToolFunction image_info;
  ToolFunction compress_image;
};

Json make_result_response(Json id, Json result);
Json rpc_error(Json id, std::int64_t code, std::string_view message);

// Nothing for a notification or for anything that is not an object.
std::optional<Json> handle_rpc_message(const Json& message, const Tools& tools);

Json handle_mcp_request(const Json& id, std::string_view method, const Json& params,
                        std::uint64_t ts, const Tools& tools);

// "Claude 1.2" from an initialize request's params, or nothing.
std::optional<std::string> client_label(const Json& params);

}  // namespace ombrisk::mcp
