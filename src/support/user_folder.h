#pragma once
// The program's folder for the user's own files (preferences, installation identifier).
#include <filesystem>
#include <optional>

#include "platform/app_data_dir.h"

namespace ombrisk {

// The same folder as the MCP server's files: nothing when no absolute folder can be named.
inline std::optional<std::filesystem::path> user_app_folder() { return app_folder(); }

}  // namespace ombrisk
