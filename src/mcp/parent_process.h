#pragma once
// Who started this process, for the activity log.
#include <optional>
#include <string>

namespace ombrisk::mcp {

// "name (pid N)" of the parent process, or nothing when it cannot be told.
std::optional<std::string> parent_process_description();

}  // namespace ombrisk::mcp
