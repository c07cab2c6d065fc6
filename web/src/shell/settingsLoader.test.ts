import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setBridgeForTesting } from "../ipc";
import { currentLanguage, setLanguageTagSourceForTesting } from "./i18n";
import { resetShellServicesForTesting, setShellServices } from "./services";
import { resetSettingsStoreForTesting } from "./settings";
import { resetShellSettingsForTesting, runSettingsLoader, shellSettings } from "./settingsLoader";
import { resetShellStatusForTesting, shellStatus } from "./status";
import { installFakeBridge, type FakeBridge } from "./testing/fakeBridge";

let fake: FakeBridge;
let log: string[];
function fresh(initial: Record<string, unknown>) {
  resetSettingsStoreForTesting();
  fake = installFakeBridge(initial);
  for (const c of ["set_native_theme", "set_hide_on_capture", "set_dock_mode"]) fake.commands.set(c, () => null);
  fake.commands.set("ollama_status", () => ({ running: true, models: [] }));
}

beforeEach(() => {
  setLanguageTagSourceForTesting(() => "en-US");
  resetShellServicesForTesting();
  resetShellSettingsForTesting();
  resetShellStatusForTesting();
  log = [];
  setShellServices({
    setFlowsAvailableForAgents: (on) => log.push(`flowsForAgents ${on}`),
    loadFlows: async () => {
      log.push("loadFlows");
      return [];
    },
    setAgentServer: async (on, token) => {
      log.push(`agent ${on} ${token}`);
    },
    setOllamaRunning: (r) => log.push(`ollama ${r}`),
  });
});
afterEach(() => setBridgeForTesting(null));

describe("settings loader", () => {
  it("applies language and theme, sends the native flags, corrects delay and tool, then flows, agent, Ollama", async () => {
    fresh({ language: "es", theme: "dark", hideOnCapture: false, captureDelay: 7, lastTool: "crop",
      flowsEnabled: true, agentMcpEnabled: true, agentMcpToken: "abc", ollamaHost: "http://10.0.0.2:11434" });
    const s = await runSettingsLoader();
    expect(currentLanguage()).toBe("es");
    expect(s?.captureDelay).toBe(0);
    expect(s?.lastTool).toBe("select");
    expect(shellSettings()?.theme).toBe("dark");
    const cmds = fake.calls.filter((c) => c.kind === "cmd");
    expect(cmds.map((c) => c.name)).toEqual(["set_native_theme", "set_hide_on_capture", "set_dock_mode", "ollama_status"]);
    expect(cmds[1].args).toEqual({ value: false });
    expect(cmds[2].args).toEqual({ mode: "auto" });
    expect(cmds[3].args).toEqual({ host: "http://10.0.0.2:11434" });
    expect(log).toEqual(["flowsForAgents true", "loadFlows", "agent true abc", "ollama true"]);
  });

  it.each([
    { stored: { language: "es" }, prompt: "Describí en detalle y en español qué se ve en esta imagen." },
    { stored: { language: "en" }, prompt: "Describe in detail, in English, what this image shows." },
    { stored: { language: "es", defaultPrompt: "" }, prompt: "" },
  ])("takes an absent default prompt in the stored language ($stored)", async ({ stored, prompt }) => {
    fresh(stored);
    expect((await runSettingsLoader())?.defaultPrompt).toBe(prompt);
    expect(shellSettings()?.defaultPrompt).toBe(prompt);
  });

  it("keeps the agent off without a token and shows its start failure", async () => {
    fresh({ agentMcpEnabled: true, agentMcpToken: "" });
    setShellServices({ setAgentServer: async (on) => {
      log.push(`agent ${on}`);
      throw new Error("Address already in use (os error 98)");
    } });
    await runSettingsLoader();
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toContain("agent false");
    expect(shellStatus().error).toBe("Could not start the agent (MCP) server: Address already in use (os error 98)");
  });

  it("stops at a failure and keeps the values the page had", async () => {
    fresh({ theme: "light" });
    const first = await runSettingsLoader();
    expect(first?.theme).toBe("light");
    fake.ops.set("store.get", () => {
      throw new Error("store gone");
    });
    const second = await runSettingsLoader();
    expect(second).toBe(first);
    expect(shellSettings()?.theme).toBe("light");
  });
});
