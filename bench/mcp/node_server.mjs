// The smallest useful MCP server on the SDK: one tool, stdio transport. Start-up peer only.
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { z } from 'zod';

const server = new McpServer({ name: 'peer', version: '1.0.0' });
server.tool('image_info', { path: z.string() }, async ({ path }) => ({
  content: [{ type: 'text', text: path }],
}));
await server.connect(new StdioServerTransport());
