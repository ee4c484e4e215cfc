#pragma once
// Decoding a command's arguments from its JSON object, with the shell's error texts. Keys a
// command does not use are ignored; optional arguments may be absent or null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/result.h"
#include "engine/settings.h"
#include "support/support_request.h"

namespace ombrisk {

std::string command_not_found_error(std::string_view command);
std::string missing_arg_error(std::string_view command, std::string_view key);
std::string invalid_arg_error(std::string_view command, std::string_view key,
                              std::string_view reason);

struct OpenImageArgs {
  std::string path;
};
struct RenderArgs {
  std::uint64_t doc_id = 0;
  Settings settings;
};
struct OriginalImageArgs {
  std::uint64_t doc_id = 0;
  std::optional<Settings> settings;
};
struct SaveImageArgs {
  std::uint64_t doc_id = 0;
  Settings settings;
  std::string path;
  bool image_optim = false;
};
struct CountColorsArgs {
  std::uint64_t doc_id = 0;
};
struct SavePreferencesArgs {
  nlohmann::ordered_json preferences;
};
struct SetUpdateReadyArgs {
  bool ready = false;
};
struct FetchChangelogArgs {
  std::string version;
};
struct ShowSupportArgs {
  Context context;
};
struct SendSupportArgs {
  Request request;
};
struct McpLogArgs {
  std::optional<std::uint64_t> limit;
};
struct McpSetArgs {
  std::string id;
  bool add = false;
};

// Each reads its keys in the order the command lists them; the first failure is the reply.
Result<OpenImageArgs> decode_open_image(const nlohmann::ordered_json& args);
Result<RenderArgs> decode_render(const nlohmann::ordered_json& args);
Result<OriginalImageArgs> decode_original_image(const nlohmann::ordered_json& args);
Result<SaveImageArgs> decode_save_image(const nlohmann::ordered_json& args);
Result<CountColorsArgs> decode_count_colors(const nlohmann::ordered_json& args);
Result<SavePreferencesArgs> decode_save_preferences(const nlohmann::ordered_json& args);
Result<SetUpdateReadyArgs> decode_set_update_ready(const nlohmann::ordered_json& args);
Result<McpLogArgs> decode_mcp_log(const nlohmann::ordered_json& args);
Result<McpSetArgs> decode_mcp_set(const nlohmann::ordered_json& args);
Result<FetchChangelogArgs> decode_fetch_changelog(const nlohmann::ordered_json& args);
Result<ShowSupportArgs> decode_show_support(const nlohmann::ordered_json& args);
Result<SendSupportArgs> decode_send_support(const nlohmann::ordered_json& args);

}  // namespace ombrisk
