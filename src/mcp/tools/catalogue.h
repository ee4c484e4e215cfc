#pragma once
// The two tools as tools/list describes them.
#include "mcp/json_line.h"

namespace ombrisk::mcp {

Json mcp_tool_list();

}  // namespace ombrisk::mcp
