#pragma once
// What this copy of the program is and runs on, as both the window and the MCP server report it.
#include <string_view>

namespace ombrisk {

inline constexpr std::string_view kAppVersion = "1.0.2";
inline constexpr std::string_view kOsDescription = "Linux (x86_64)";

}  // namespace ombrisk
