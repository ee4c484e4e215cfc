#!/usr/bin/env bash
# The MCP server against the official TypeScript SDK client (Node.js).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
export OMBRISK_BINARY="${OMBRISK_BINARY:-$root/build/ombrisk}"
cd "$root/tests/e2e/mcp"
npm ci --silent --no-audit --no-fund >/dev/null
node mcp_sdk.test.mjs
