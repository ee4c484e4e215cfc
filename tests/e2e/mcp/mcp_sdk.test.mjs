// Drives `ombrisk --mcp` with the official MCP TypeScript SDK client: handshake, tool list,
// both tools on PNG, JPEG, WebP and HEIC sources, refusals, the off switch and the activity log.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.env.OMBRISK_BINARY ?? path.resolve(here, '../../../build/ombrisk');
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ombrisk-mcp-sdk-'));
const appData = path.join(tmp, 'appdata');
const work = path.join(tmp, 'work');
fs.mkdirSync(work, { recursive: true });
for (const name of fs.readdirSync(path.join(here, 'fixtures'))) {
  if (!name.endsWith('.cpp')) fs.copyFileSync(path.join(here, 'fixtures', name), path.join(work, name));
}
const logFile = path.join(appData, 'app.ombrisk.desktop', 'mcp-log.jsonl');
const prefsFile = path.join(appData, 'app.ombrisk.desktop', 'preferences.json');
const TURNED_OFF = "Ombrisk's MCP server is turned off. Turn it on in Ombrisk \u2192 Settings \u2192 MCP.";

let passed = 0;
let failed = 0;
async function check(name, fn) {
  try {
    await fn();
    passed++;
  } catch (e) {
    failed++;
    console.error(`FAIL ${name}: ${e && e.stack ? e.stack : e}`);
  }
}

const protocolFaults = [];
const stderrChunks = [];
const transport = new StdioClientTransport({
  command: binary,
  args: ['--mcp'],
  env: { ...process.env, APPDATA: appData },
  stderr: 'pipe',
});
transport.stderr?.on('data', (d) => stderrChunks.push(d));
const client = new Client({ name: 'ombrisk-e2e', title: 'Ombrisk E2E', version: '1.0.0' });
client.onerror = (e) => protocolFaults.push(e);

// The tool's JSON result, after checking that text and structured content agree.
function structured(result) {
  assert.equal(result.isError, false, result.content?.[0]?.text);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  // JavaScript drops the ".0" of whole floats, so the texts are compared as values.
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  assert.match(result.content[0].text, /^\{\n {2}"[a-zA-Z]+": /);
  return result.structuredContent;
}
function failure(result) {
  assert.equal(result.isError, true);
  assert.equal(result.structuredContent, undefined);
  return result.content[0].text;
}
const call = (name, args) => client.callTool({ name, arguments: args });
const head = (file, n) => fs.readFileSync(file).subarray(0, n);

const sources = {
  png: { file: path.join(work, 'photo_alpha.png'), format: 'PNG', alpha: true, dpi: 300 },
  jpeg: { file: path.join(work, 'photo.jpg'), format: 'JPEG', alpha: false, dpi: null },
  webp: { file: path.join(work, 'photo.webp'), format: 'WEBP', alpha: true, dpi: null },
  heic: { file: path.join(work, 'photo.heic'), format: 'HEIC', alpha: true, dpi: null },
};
let expectedLogLines = 0;

await check('connect and handshake', async () => {
  await client.connect(transport);
  expectedLogLines++;
  assert.deepEqual(client.getServerVersion(), { name: 'ombrisk', title: 'Ombrisk', version: '1.0.2' });
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
  const instructions = client.getInstructions();
  assert.equal(Buffer.byteLength(instructions), 319);
  assert.match(instructions, /^Lossy image compression that keeps transparency/);
});

await check('tools/list', async () => {
  const { tools } = await client.listTools();
  expectedLogLines++;
  assert.deepEqual(tools.map((t) => t.name), ['image_info', 'compress_image']);
  const compress = tools[1];
  assert.deepEqual(compress.inputSchema.required, ['path']);
  assert.deepEqual(compress.inputSchema.properties.format, { type: 'string', enum: ['png', 'webp', 'avif'], default: 'png' });
  assert.deepEqual(compress.annotations, { readOnlyHint: false, destructiveHint: false, idempotentHint: true, openWorldHint: false });
  assert.deepEqual(tools[0].annotations, { readOnlyHint: true, openWorldHint: false });
});

await check('ping and empty lists', async () => {
  assert.deepEqual(await client.ping(), {});
  assert.deepEqual((await client.listPrompts()).prompts, []);
  assert.deepEqual((await client.listResources()).resources, []);
  expectedLogLines += 2;
});

for (const [kind, src] of Object.entries(sources)) {
  await check(`image_info ${kind}`, async () => {
    const info = structured(await call('image_info', { path: src.file }));
    expectedLogLines++;
    assert.deepEqual(Object.keys(info), ['path', 'format', 'width', 'height', 'bytes', 'hasAlpha', 'dpi', 'colors']);
    assert.equal(info.path, src.file);
    assert.equal(info.format, src.format);
    assert.equal(info.width, 120);
    assert.equal(info.height, 80);
    assert.equal(info.bytes, fs.statSync(src.file).size);
    assert.equal(info.hasAlpha, src.alpha);
    if (src.dpi === null) assert.equal(info.dpi, null);
    else assert.ok(Math.abs(info.dpi.x - src.dpi) < 0.5 && Math.abs(info.dpi.y - src.dpi) < 0.5, JSON.stringify(info.dpi));
    assert.ok(info.colors > 100, `colors ${info.colors}`);
  });
}

await check('compress_image PNG with alpha beside the source, DPI kept', async () => {
  const r = structured(await call('compress_image', { path: sources.png.file, colors: 64 }));
  expectedLogLines++;
  const out = path.join(work, 'photo_alpha-optimized.png');
  assert.deepEqual(Object.keys(r), ['output', 'format', 'width', 'height', 'originalBytes', 'outputBytes', 'savedPercent', 'colors', 'quality', 'millis', 'larger', 'warning']);
  assert.equal(r.output, out);
  assert.equal(r.format, 'png');
  assert.equal(r.width, 120);
  assert.equal(r.height, 80);
  assert.equal(r.originalBytes, fs.statSync(sources.png.file).size);
  assert.equal(r.outputBytes, fs.statSync(out).size);
  assert.deepEqual([...head(out, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const saved = Math.round((100 - (r.outputBytes * 100) / r.originalBytes) * 10) / 10;
  assert.equal(r.savedPercent, saved);
  assert.ok(r.savedPercent > 0, `savedPercent ${r.savedPercent}`);
  assert.ok(r.colors <= 64);
  assert.equal(r.larger, false);
  assert.equal(r.warning, null);
  const info = structured(await call('image_info', { path: out }));
  expectedLogLines++;
  assert.ok(Math.abs(info.dpi.x - 300) < 0.5, JSON.stringify(info.dpi));
  assert.equal(info.hasAlpha, true);
  assert.ok(info.colors <= 64);
});

await check('compress_image JPEG to PNG, resized', async () => {
  const out = path.join(work, 'small.png');
  const r = structured(await call('compress_image', { path: sources.jpeg.file, output: out, width: 60 }));
  expectedLogLines++;
  assert.equal(r.output, out);
  assert.equal(r.width, 60);
  assert.equal(r.height, 40);
  assert.equal(r.outputBytes, fs.statSync(out).size);
  assert.equal(r.larger, r.outputBytes >= r.originalBytes);
  if (r.larger) assert.match(r.warning, /^The result is no smaller than the source \(\d+ vs \d+ bytes\)/);
});

await check('compress_image WebP to WebP', async () => {
  const r = structured(await call('compress_image', { path: sources.webp.file, format: 'webp', webp_lossy: true, quality: 60 }));
  expectedLogLines++;
  const out = path.join(work, 'photo-optimized.webp');
  assert.equal(r.output, out);
  assert.equal(r.format, 'webp');
  assert.equal(head(out, 4).toString('latin1'), 'RIFF');
  assert.equal(fs.readFileSync(out).subarray(8, 12).toString('latin1'), 'WEBP');
  assert.equal(r.outputBytes, fs.statSync(out).size);
});

await check('compress_image HEIC to AVIF', async () => {
  const r = structured(await call('compress_image', { path: sources.heic.file, format: 'avif', quality: 50 }));
  expectedLogLines++;
  const out = path.join(work, 'photo-optimized.avif');
  assert.equal(r.output, out);
  assert.equal(r.format, 'avif');
  assert.equal(fs.readFileSync(out).subarray(4, 8).toString('latin1'), 'ftyp');
  assert.equal(r.outputBytes, fs.statSync(out).size);
});

await check('refusals are tool failures', async () => {
  assert.equal(failure(await call('compress_image', {})), '`path` is required.');
  assert.equal(failure(await call('image_info', { path: 'photo.jpg' })), '`path` must be an absolute path: photo.jpg');
  assert.equal(failure(await call('compress_image', { path: sources.png.file, method: 'original' })),
    'Unknown method: original (pngquant, posterize, blurize or lossy).');
  const again = failure(await call('compress_image', { path: sources.png.file }));
  assert.equal(again, `${path.join(work, 'photo_alpha-optimized.png')} already exists. Pass overwrite: true to replace it, or another output path.`);
  expectedLogLines += 4;
  const over = structured(await call('compress_image', { path: sources.png.file, overwrite: true }));
  expectedLogLines++;
  assert.equal(over.output, path.join(work, 'photo_alpha-optimized.png'));
});

await check('unknown tool is a JSON-RPC error', async () => {
  await assert.rejects(call('resize', {}), (e) => e.code === -32602 && /Unknown tool: resize/.test(e.message));
  expectedLogLines++;
});

await check('turned off in the preferences', async () => {
  fs.writeFileSync(prefsFile, JSON.stringify({ mode: 'pro', mcpEnabled: false }));
  assert.equal(failure(await call('image_info', { path: sources.png.file })), TURNED_OFF);
  expectedLogLines++;
  fs.writeFileSync(prefsFile, JSON.stringify({ mcpEnabled: true }));
  structured(await call('image_info', { path: sources.png.file }));
  expectedLogLines++;
});

await client.close();

await check('stdout carried only protocol lines', async () => {
  assert.deepEqual(protocolFaults.map(String), []);
});

await check('activity log', async () => {
  const lines = fs.readFileSync(logFile, 'utf8').split('\n');
  assert.equal(lines.pop(), '');
  assert.equal(lines.length, expectedLogLines);
  const entries = lines.map((l) => JSON.parse(l));
  const keys = ['ts', 'ms', 'session', 'client', 'parent', 'method', 'tool', 'args', 'ok', 'blocked', 'result', 'error'];
  for (const e of entries) {
    assert.deepEqual(Object.keys(e), keys);
    assert.match(e.session, /^[0-9a-f]{8}$/);
    assert.equal(e.session, entries[0].session);
    assert.equal(e.client, 'Ombrisk E2E 1.0.0');
    assert.match(e.parent, /^.+ \(pid \d+\)$/);
  }
  assert.equal(entries[0].method, 'initialize');
  assert.deepEqual(entries[0].result, { protocolVersion: '2025-06-18' });
  assert.deepEqual(entries[1].result, { tools: 2 });
  assert.ok(!entries.some((e) => e.method === 'ping'));
  const compress = entries.find((e) => e.tool === 'compress_image' && e.ok);
  assert.equal(compress.args.path, sources.png.file);
  assert.equal(compress.result.output, path.join(work, 'photo_alpha-optimized.png'));
  const blocked = entries.filter((e) => e.blocked);
  assert.equal(blocked.length, 1);
  assert.equal(blocked[0].error, TURNED_OFF);
  assert.equal(blocked[0].ok, false);
  const unknown = entries.find((e) => e.tool === 'resize');
  assert.equal(unknown.error, 'Unknown tool: resize');
});

if (failed > 0) process.stderr.write(Buffer.concat(stderrChunks));
fs.rmSync(tmp, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
