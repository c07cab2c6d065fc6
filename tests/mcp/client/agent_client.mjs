// A real agent: the official MCP TypeScript SDK talks to the agent server over Streamable HTTP.
// Started by the native test, which stands in for the front end and answers the tool calls.
// Environment: MCP_URL, MCP_TOKEN, MCP_EXPECTED_TOOLS (the tool list the test set, as JSON),
// MCP_PNG (the Base64 image the test's "snapshot" tool answers).
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const url = new URL(process.env.MCP_URL);
const token = process.env.MCP_TOKEN;
const expectedTools = JSON.parse(process.env.MCP_EXPECTED_TOOLS);
const png = process.env.MCP_PNG;

async function connect(bearer) {
  const client = new Client({ name: 'corvalinth-test-agent', version: '0.0.1' });
  const transport = new StreamableHTTPClientTransport(url, {
    requestInit: { headers: { Authorization: `Bearer ${bearer}` } },
  });
  await client.connect(transport);
  return client;
}

const client = await connect(token);
assert.deepEqual(client.getServerVersion(), { name: 'corvalinth-screencapture', version: '1.7.0' });
assert.deepEqual(client.getServerCapabilities(), { tools: {} });
await client.ping();

const { tools } = await client.listTools();
assert.deepEqual(tools, expectedTools);

const echoed = await client.callTool({ name: 'echo', arguments: { words: 'hola, agente' } });
assert.deepEqual(echoed, {
  content: [{ type: 'text', text: '{"echo":"hola, agente"}' }],
  isError: false,
});

const snap = await client.callTool({ name: 'snapshot', arguments: { captureId: 'c-7' } });
assert.deepEqual(snap, {
  content: [
    { type: 'text', text: '{"captureId":"c-7","height":1,"width":1}' },
    { type: 'image', data: png, mimeType: 'image/png' },
  ],
  isError: false,
});

const broken = await client.callTool({ name: 'broken', arguments: {} });
assert.deepEqual(broken, {
  content: [{ type: 'text', text: 'No hay ninguna captura abierta.' }],
  isError: true,
});
await client.close();

// A wrong token is refused before anything reaches the front end.
await assert.rejects(connect('not-the-right-token-at-all'), (err) => {
  assert.equal(err.code, 401, String(err));
  return true;
});

console.log('agent client: all checks passed');
