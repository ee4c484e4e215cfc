#pragma once
// Whether the user has turned the MCP server off in the window application.
#include <filesystem>

namespace ombrisk::mcp {

// Off only when the file reads, parses, and its top-level "mcpEnabled" is false.
bool mcp_enabled_in(const std::filesystem::path& preferences_file);

// Reads the preferences file of the program's data folder afresh.
bool mcp_enabled();

}  // namespace ombrisk::mcp
