/*
 * Turns one parsed JSON-RPC message into its reply and writes the activity log. handle_rpc_message
 * ignores messages without an id, records the client label on initialize, dispatches through
 * handle_mcp_request, then logs every method except ping and tools/call. call_tool logs its own
 * entries with the tool name, arguments and outcome. It checks the preferences gate on every call:
 * when the server is off, the call is answered as a tool error result rather than an RPC error.
 * Exceptions from a tool also become error results.
 */
#include "mcp/rpc.h"

#include <string>

#include "mcp/log/activity_log.h"
#include "mcp/preferences_gate.h"
#include "mcp/tools/catalogue.h"

namespace ombrisk::mcp {

namespace {

// Sent back as the error text of every tool call while the preferences gate is off.
constexpr std::string_view kTurnedOff =
    "Ombrisk's MCP server is turned off. Turn it on in Ombrisk \u2192 Settings \u2192 MCP.";

// Returned in the initialize result for the agent.
constexpr std::string_view kInstructions =
    "Lossy image compression that keeps transparency (pngquant engine). Use image_info to look at "
    "an image, then compress_image to write a smaller PNG, WebP or AVIF beside it (or to "
    "`output`). Paths must be absolute. Fewer colors means smaller files; 256 colors with "
    "dithering is usually indistinguishable from the original.";

// A content array holding a single text item.
Json text_content(std::string text) {
  Json item = Json::object();
  item["type"] = "text";
  item["text"] = std::move(text);
  return Json::array({item});
}

// Success sends the value twice, as pretty text and as structuredContent; failure sends only the
// message with isError true, so the agent sees the failure as a tool result.
Json tool_result(const ToolOutcome& outcome) {
  Json r = Json::object();
  if (outcome.ok()) {
    r["content"] = text_content(to_pretty(outcome.value()));
    r["structuredContent"] = outcome.value();
    r["isError"] = false;
  } else {
    r["content"] = text_content(outcome.error());
    r["isError"] = true;
  }
  return r;
}

Json initialize_result(const Json& params) {
  std::string version(kLatestProtocolVersion);
  if (const Json* asked = find_member(params, "protocolVersion"); asked && asked->is_string()) {
    const auto& text = asked->get_ref<const std::string&>();
    // Only these three strings are echoed back; any other string, a non-string or a missing
    // version gets kLatestProtocolVersion.
    if (text == "2025-06-18" || text == "2025-03-26" || text == "2024-11-05") version = text;
  }
  Json tools = Json::object();
  // The tool list never changes while the server runs.
  tools["listChanged"] = false;
  Json capabilities = Json::object();
  capabilities["tools"] = tools;
  Json server = Json::object();
  server["name"] = "ombrisk";
  server["title"] = "Ombrisk";
  server["version"] = kServerVersion;
  Json r = Json::object();
  r["protocolVersion"] = version;
  r["capabilities"] = capabilities;
  r["serverInfo"] = server;
  r["instructions"] = kInstructions;
  return r;
}

Json call_tool(const Json& id, const Json& params, std::uint64_t ts, const Tools& tools) {
  // The gate is checked before the name is looked at, so even an unknown tool name gets the
  // turned-off refusal; this path passes true as the last log argument where the others pass
  // false.
  if (!mcp_enabled()) {
    const Json* name = find_member(params, "name");
    const Json* arguments = find_member(params, "arguments");
    const ToolOutcome refusal = fail(std::string(kTurnedOff));
    log_mcp_activity(
        "tools/call",
        name && name->is_string() ? std::optional(name->get<std::string>()) : std::nullopt,
        arguments ? std::optional(*arguments) : std::nullopt, refusal, ts, true);
    return make_result_response(id, tool_result(refusal));
  }
  const Json* name_member = find_member(params, "name");
  const std::string name =
      name_member && name_member->is_string() ? name_member->get<std::string>() : std::string();
  const Json* arguments_member = find_member(params, "arguments");
  // Missing arguments become an empty object; arguments of any other JSON type are passed to the
  // tool as they are.
  const Json arguments = arguments_member ? *arguments_member : Json::object();

  const ToolFunction* tool = nullptr;
  if (name == "image_info") tool = &tools.image_info;
  if (name == "compress_image") tool = &tools.compress_image;
  // An unknown name, or a Tools member left empty, is answered with JSON-RPC error -32602 rather
  // than a tool result, and is still logged.
  if (tool == nullptr || !*tool) {
    const std::string message = "Unknown tool: " + name;
    log_mcp_activity("tools/call", name, arguments, fail(message), ts, false);
    return rpc_error(id, -32602, message);
  }
  // A starting value only; each way out of the try below replaces it.
  ToolOutcome outcome = fail("");
  try {
    outcome = (*tool)(arguments);
  } catch (const std::bad_alloc&) {
    outcome = fail("Not enough memory for this image.");
  } catch (const std::exception& e) {
    outcome = fail(e.what());
  }
  log_mcp_activity("tools/call", name, arguments, outcome, ts, false);
  return make_result_response(id, tool_result(outcome));
}

// What an answered request other than ping and tools/call writes to the log.
LogOutcome log_outcome(std::string_view method, const Json& response) {
  // An error is logged with its message, or "error" when that is missing; initialize logs only the
  // chosen protocolVersion, tools/list only how many tools it sent (two here gives {"tools": 2}),
  // and the other methods log null.
  if (const Json* error = find_member(response, "error")) {
    const Json* message = find_member(*error, "message");
    return fail(message && message->is_string() ? message->get<std::string>() : "error");
  }
  const Json* result = find_member(response, "result");
  if (method == "initialize") {
    const Json* version = result ? find_member(*result, "protocolVersion") : nullptr;
    Json summary = Json::object();
    summary["protocolVersion"] = version ? *version : Json();
    return summary;
  }
  if (method == "tools/list") {
    const Json* list = result ? find_member(*result, "tools") : nullptr;
    Json summary = Json::object();
    summary["tools"] = list && list->is_array() ? list->size() : 0;
    return summary;
  }
  return Json();
}

}  // namespace

Json make_result_response(Json id, Json result) {
  Json r = Json::object();
  r["jsonrpc"] = "2.0";
  r["id"] = std::move(id);
  r["result"] = std::move(result);
  return r;
}

Json rpc_error(Json id, std::int64_t code, std::string_view message) {
  Json error = Json::object();
  error["code"] = code;
  error["message"] = std::string(message);
  Json r = Json::object();
  r["jsonrpc"] = "2.0";
  r["id"] = std::move(id);
  r["error"] = std::move(error);
  return r;
}

// The title wins over the name: title "Claude" with version "1.2" gives "Claude 1.2". A title that
// is not a string gives nothing, with no fallback to the name, and an empty version adds nothing.
std::optional<std::string> client_label(const Json& params) {
  const Json* info = find_member(params, "clientInfo");
  if (!info) return std::nullopt;
  const Json* name = find_member(*info, "title");
  if (!name) name = find_member(*info, "name");
  if (!name || !name->is_string()) return std::nullopt;
  std::string label = name->get<std::string>();
  if (const Json* version = find_member(*info, "version"); version && version->is_string()) {
    const auto& text = version->get_ref<const std::string&>();
    if (!text.empty()) label += " " + text;
  }
  return label;
}

Json handle_mcp_request(const Json& id, std::string_view method, const Json& params,
                        std::uint64_t ts, const Tools& tools) {
  Json result = Json::object();
  // ping gets an empty object as its result.
  if (method == "ping") {
  } else if (method == "initialize") {
    result = initialize_result(params);
  } else if (method == "tools/list") {
    result["tools"] = mcp_tool_list();
  } else if (method == "prompts/list") {
    result["prompts"] = Json::array();
  } else if (method == "resources/list") {
    result["resources"] = Json::array();
  } else if (method == "tools/call") {
    return call_tool(id, params, ts, tools);
  } else {
    // A missing or non-string method reads as "" and also ends here.
    return rpc_error(id, -32601, "Method not found: " + std::string(method));
  }
  return make_result_response(id, std::move(result));
}

std::optional<Json> handle_rpc_message(const Json& message, const Tools& tools) {
  const Json* id = find_member(message, "id");
  // Without an id the message is a notification: no reply and no log entry.
  if (!id) return std::nullopt;
  const Json* method_member = find_member(message, "method");
  const std::string method =
      method_member && method_member->is_string() ? method_member->get<std::string>() : "";
  const Json* params_member = find_member(message, "params");
  const Json params = params_member ? *params_member : Json();
  // One timestamp taken before handling, shared by the log entry and the tool call.
  const std::uint64_t ts = unix_millis_now();

  if (method == "initialize") {
    // The label is stored before the request is handled and logged.
    if (auto label = client_label(params)) set_log_client(std::move(*label));
  }
  Json response = handle_mcp_request(*id, method, params, ts, tools);
  // ping is never logged, and tools/call was already logged inside call_tool.
  if (method != "ping" && method != "tools/call") {
    log_mcp_activity(method, std::nullopt, std::nullopt, log_outcome(method, response), ts, false);
  }
  return response;
}

}  // namespace ombrisk::mcp
