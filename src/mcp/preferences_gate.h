#pragma once
// Whether the user has turned the MCP server off in the window application.
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace ombrisk::mcp {

// The preferences file as both the window and the gate read it: nothing when it cannot be read
// or does not parse (a leading byte-order mark is not JSON; nesting is bounded).
std::optional<nlohmann::ordered_json> read_preferences_file(const std::filesystem::path& file);

// Off only when the file reads, parses, and its top-level "mcpEnabled" is false.
bool mcp_enabled_in(const std::filesystem::path& preferences_file);

// Reads the preferences file of the program's data folder afresh.
bool mcp_enabled();

}  // namespace ombrisk::mcp
