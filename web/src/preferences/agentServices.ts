// What the Preferences screen shows of the agent server: the client list, the connection texts
// and new tokens.

export const AGENT_PORT = 41436;
export const agentEndpoint = `http://127.0.0.1:${AGENT_PORT}/mcp`;

export const agentClients = ["claude-code", "claude-desktop", "cursor", "vscode"] as const;
export type AgentClient = (typeof agentClients)[number];

export function agentConnectionText(client: AgentClient, token: string): string {
  const bearer = `Bearer ${token}`;
  switch (client) {
    case "claude-code":
      return `claude mcp add --scope user --transport http screencapture ${agentEndpoint} --header "Authorization: ${bearer}"`;
    case "claude-desktop":
      return JSON.stringify(
        {
          mcpServers: {
            screencapture: {
              command: "npx",
              args: ["-y", "mcp-remote", agentEndpoint, "--header", "Authorization:${AUTH_HEADER}", "--allow-http"],
              env: { AUTH_HEADER: bearer },
            },
          },
        },
        null,
        2,
      );
    case "cursor":
      return JSON.stringify({ mcpServers: { screencapture: { url: agentEndpoint, headers: { Authorization: bearer } } } }, null, 2);
    case "vscode":
      return JSON.stringify(
        { servers: { screencapture: { type: "http", url: agentEndpoint, headers: { Authorization: bearer } } } },
        null,
        2,
      );
  }
}

// 32 lower-case hexadecimal characters: 128 bits from the platform's secure random source. There
// is no weaker fallback: without that source no token is made (a guessable token would let any
// local process drive the program).
export function newAgentToken(source: Pick<Crypto, "getRandomValues"> = globalThis.crypto): string {
  const bytes = source.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}
