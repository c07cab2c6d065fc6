// The page's side of the agent server: switching the server to match the settings, and answering
// every tool call the server relays (the event `agent-action`) with `mcp_action_result`.
import { invoke, listen } from "../ipc";
import { AGENT_PORT } from "../preferences/agentServices";
import { agentToolDescriptors, agentToolNamed, type AgentTool } from "./tools";
import { errorMessage } from "../shell/status";

export interface AgentAction {
  id: number;
  tool: string;
  args: unknown;
}

type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

// The (enabled, token) pair of the last switch that did not fail, also while it still runs. It
// holds the token only in memory, like the settings the page already has.
let lastApplied: string | null = null;

export async function syncAgentServer(enabled: boolean, token: string, call: Invoke = invoke): Promise<void> {
  const key = `${enabled ? "true" : "false"}:${token}`;
  if (key === lastApplied) return;
  lastApplied = key;
  try {
    // The tool list first, so a server that starts answers tools/list with it at once.
    if (enabled) await call("mcp_set_tools", { tools: agentToolDescriptors() });
    await call("mcp_set_enabled", { enabled, token, port: AGENT_PORT });
  } catch (e) {
    lastApplied = null;
    throw e;
  }
}

export function resetAgentBridgeForTesting(): void {
  lastApplied = null;
}

async function runTool(lookup: (name: string) => AgentTool | undefined, action: AgentAction): Promise<string> {
  const name = typeof action.tool === "string" ? action.tool : "";
  const tool = lookup(name);
  if (!tool) throw new Error(`unknown tool: ${name}`);
  const args = action.args ?? {};
  if (typeof args !== "object" || Array.isArray(args)) throw new Error("the tool's arguments must be a JSON object.");
  const result = await tool.handler(args as Record<string, unknown>);
  return JSON.stringify(result === undefined ? null : result);
}

// Runs one relayed call and answers it exactly once; a reply that cannot be sent is followed by a
// failure reply, and if that cannot be sent either the server's time limit answers the agent.
export async function runAgentAction(
  action: AgentAction,
  call: Invoke = invoke,
  lookup: (name: string) => AgentTool | undefined = agentToolNamed,
): Promise<void> {
  let reply: { ok: boolean; payload: string };
  try {
    reply = { ok: true, payload: await runTool(lookup, action) };
  } catch (e) {
    reply = { ok: false, payload: errorMessage(e) };
  }
  try {
    await call("mcp_action_result", { id: action.id, ...reply });
  } catch (e) {
    await call("mcp_action_result", { id: action.id, ok: false, payload: errorMessage(e) }).catch(() => {});
  }
}

export function listenAgentActions(): Promise<() => void> {
  return listen<AgentAction>("agent-action", (m) => {
    const p = m.payload;
    if (!p || typeof p !== "object" || typeof p.id !== "number") return;
    void runAgentAction(p);
  });
}
