// A real agent against the running application: the official MCP TypeScript SDK over Streamable
// HTTP. The end-to-end test says what to do and checks the answers itself.
// Environment: MCP_URL, MCP_TOKEN, MCP_CALLS (a JSON array of {name, arguments}).
// Prints one JSON document: {server, tools, results} (each result the SDK's tool result, or
// {thrown} when the call itself failed), or {connectError, code} when connecting failed.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const url = new URL(process.env.MCP_URL);
const calls = JSON.parse(process.env.MCP_CALLS ?? '[]');

const client = new Client({ name: 'corvalinth-e2e-agent', version: '0.0.1' });
const transport = new StreamableHTTPClientTransport(url, {
  requestInit: { headers: { Authorization: `Bearer ${process.env.MCP_TOKEN}` } },
});
try {
  await client.connect(transport);
} catch (err) {
  console.log(JSON.stringify({ connectError: String(err), code: err.code ?? null }));
  process.exit(0);
}
const out = { server: client.getServerVersion(), tools: (await client.listTools()).tools, results: [] };
for (const c of calls) {
  const started = Date.now();
  try {
    // The SDK's own request time limit (60 s): what agents wait for, long verbs included.
    const r = await client.callTool({ name: c.name, arguments: c.arguments });
    out.results.push({ ...r, ms: Date.now() - started });
  } catch (err) {
    out.results.push({ thrown: String(err), ms: Date.now() - started });
  }
}
await client.close();
console.log(JSON.stringify(out));
