#pragma once
// The two tools, on the image engine.
#include "mcp/rpc.h"

namespace ombrisk::mcp {

ToolOutcome tool_image_info(const Json& arguments);
ToolOutcome tool_compress_image(const Json& arguments);

// Both tools, for the server.
Tools engine_tools();

}  // namespace ombrisk::mcp
