/*
 * Decides whether tool calls may run by reading the data folder's preferences JSON afresh on each
 * check, and it fails open: no folder, an unreadable or unparsable file, a non-object, or a
 * missing or non-boolean "mcpEnabled" all count as on.
 */
#include "mcp/preferences_gate.h"

#include <string>

#include "mcp/bounded_json.h"
#include "platform/app_data_dir.h"
#include "platform/read_file.h"

namespace ombrisk::mcp {

namespace {

// Far above any record the pages write.
constexpr std::uint64_t kMaxPreferencesBytes = 16 << 20;

}  // namespace

std::optional<nlohmann::ordered_json> read_preferences_file(const std::filesystem::path& file) {
  std::string text;
  if (read_whole_file(file, kMaxPreferencesBytes, text)) return std::nullopt;
  return parse_bounded_json(text);
}

bool mcp_enabled_in(const std::filesystem::path& preferences_file) {
  const auto prefs = read_preferences_file(preferences_file);
  if (!prefs || !prefs->is_object()) return true;
  const auto it = prefs->find("mcpEnabled");
  // Only a JSON boolean false turns it off; "mcpEnabled": "false" as a string leaves it on.
  return !(it != prefs->end() && it->is_boolean() && !it->get<bool>());
}

bool mcp_enabled() {
  const auto folder = app_folder();
  return !folder || mcp_enabled_in(*folder / "preferences.json");
}

}  // namespace ombrisk::mcp
