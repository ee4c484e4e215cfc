#pragma once
#include <string_view>

namespace ombrisk {

// The name of this program's server inside every client's configuration.
inline constexpr std::string_view kServerName = "ombrisk";

// The one argument the clients start the program with.
inline constexpr std::string_view kServerArg = "--mcp";

}  // namespace ombrisk
