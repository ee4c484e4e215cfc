#pragma once

namespace ombrisk::mcp {

// The MCP server on standard input and output; returns when the input ends.
void serve_stdio();

}  // namespace ombrisk::mcp
