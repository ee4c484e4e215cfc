#include "mcp/preferences_gate.h"

#include <fstream>
#include <iterator>
#include <string>

#include "mcp/json_line.h"
#include "platform/app_data_dir.h"

namespace ombrisk::mcp {

bool mcp_enabled_in(const std::filesystem::path& preferences_file) {
  std::ifstream in(preferences_file, std::ios::binary);
  if (!in) return true;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return true;
  const Json prefs = Json::parse(text, nullptr, false);
  if (!prefs.is_object()) return true;  // also a parse failure (discarded value)
  const auto it = prefs.find("mcpEnabled");
  return !(it != prefs.end() && it->is_boolean() && !it->get<bool>());
}

bool mcp_enabled() { return mcp_enabled_in(app_folder() / "preferences.json"); }

}  // namespace ombrisk::mcp
