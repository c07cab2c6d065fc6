import { beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "../shell/testing/fakeBridge";
import { currentLanguage, setLanguageTagSourceForTesting } from "../shell/i18n";
import { resetSettingsStoreForTesting } from "../shell/settings";
import { agentConnectionText } from "./agentServices";
import { closeOnEscape, type EscapeTarget } from "./closeOnEscape";
import { formatModelSize } from "./format";
import { appPreferencesDeps, PreferencesModel } from "./model";

const flush = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
};

let bridge: FakeBridge;
let model: PreferencesModel;
let agentCalls: [boolean, string][];
let tokens: number;

beforeEach(() => {
  setLanguageTagSourceForTesting(() => "en-US");
  resetSettingsStoreForTesting();
  bridge = installFakeBridge({ ollamaHost: "http://gpu-box:11434", autoUpdate: false, language: "auto" });
  bridge.commands.set("native_ocr_engine", () => "Tesseract");
  bridge.commands.set("mcp_running", () => agentCalls.at(-1)?.[0] ?? false);
  bridge.commands.set("ollama_status", (a) => ({
    running: a.host === "http://gpu-box:11434",
    models: [{ name: "llava:7b", size: 4_700_000_000, supports_vision: true }],
    error: a.host === "http://gpu-box:11434" ? null : "connection refused",
  }));
  bridge.commands.set("set_hide_on_capture", () => null);
  bridge.commands.set("set_native_theme", () => null);
  agentCalls = [];
  tokens = 0;
  model = new PreferencesModel({
    ...appPreferencesDeps,
    setAgentServer: async (enabled, token) => {
      agentCalls.push([enabled, token]);
    },
    newToken: () => `${++tokens}`.padStart(32, "a"),
    pickFolder: async () => "/data/backups",
  });
});

describe("opening", () => {
  it("loads the stored values, the engine, the agent state, the save folder and the model server", async () => {
    model.open();
    await flush();
    const s = model.get();
    expect(s.values.autoUpdate).toBe(false);
    expect(s.values.ollamaHost).toBe("http://gpu-box:11434");
    expect(s.ocrEngine).toBe("Tesseract");
    expect(s.saveFolderShown).toBe("/home/u/Pictures/Corvalinth Screen Capture");
    expect(s.ollama).toMatchObject({ running: true });
    expect(bridge.calls.find((c) => c.name === "ollama_status")?.args).toEqual({ host: "http://gpu-box:11434" });
  });

  it("a failed engine probe counts as no engine", async () => {
    bridge.commands.delete("native_ocr_engine");
    model.open();
    await flush();
    expect(model.get().ocrEngine).toBeNull();
  });
});

describe("writing", () => {
  beforeEach(async () => {
    model.open();
    await flush();
  });

  it("a check box whose write fails shows the error and returns to the stored state", async () => {
    bridge.failSave = "No space left on device (os error 28)";
    expect(await model.change("copyOnCapture", false)).toBe(false);
    expect(model.get().saveError).toBe("No space left on device (os error 28)");
    expect(model.get().values.copyOnCapture).toBe(true);
    bridge.failSave = null;
    expect(await model.change("autoSave", true)).toBe(true);
    expect(model.get().saveError).toBe("");
    expect(bridge.saved.get("autoSave")).toBe(true);
  });

  it("a text field whose write fails keeps the typed text", async () => {
    bridge.failSave = "read-only";
    model.type("webhookUrl", "  https://hooks.example/x  ");
    await model.leaveWebhookUrl("  https://hooks.example/x  ");
    expect(model.get().values.webhookUrl).toBe("https://hooks.example/x");
    expect(model.get().saveError).toBe("read-only");
  });

  it("emptying the host field writes and queries the default host", async () => {
    await model.leaveHost("   ");
    expect(bridge.saved.get("ollamaHost")).toBe("http://localhost:11434");
    expect(bridge.calls.filter((c) => c.name === "ollama_status").at(-1)?.args).toEqual({ host: "http://localhost:11434" });
    expect(model.get().ollama).toMatchObject({ running: false, error: "connection refused" });
  });

  it("the language switches at once, persists, and comes back when the write fails", async () => {
    await model.change("language", "es");
    expect(currentLanguage()).toBe("es");
    expect(bridge.saved.get("language")).toBe("es");
    bridge.failSave = "denied";
    await model.change("language", "en");
    expect(currentLanguage()).toBe("es");
    expect(model.get().values.language).toBe("es");
  });

  it("hide-on-capture reaches the core before the write, and again with the stored value on failure", async () => {
    bridge.failSave = "denied";
    await model.change("hideOnCapture", false);
    const sent = bridge.calls.filter((c) => c.name === "set_hide_on_capture").map((c) => c.args.value);
    expect(sent).toEqual([false, true]);
  });

  it("launch at login follows only a successful write", async () => {
    bridge.failSave = "denied";
    await model.change("autostart", true);
    expect(bridge.names("op")).not.toContain("autostart.enable");
    bridge.failSave = null;
    await model.change("autostart", true);
    expect(bridge.autostart).toBe(true);
  });

  it("clearing the backup folder writes null and then turns auto-backup off", async () => {
    await model.pickBackupFolder();
    await model.change("backupOnSave", true);
    await model.clearBackup();
    const writes = bridge.calls.filter((c) => c.name === "store.set").map((c) => [c.args.key, c.args.value]);
    expect(writes.slice(-2)).toEqual([
      ["backupFolder", null],
      ["backupOnSave", false],
    ]);
    expect(model.get().values).toMatchObject({ backupFolder: null, backupOnSave: false });
  });
});

describe("the agent server", () => {
  beforeEach(async () => {
    model.open();
    await flush();
  });

  it("switching on without a token makes one; off keeps it; on again reuses it", async () => {
    await model.change("agentMcpEnabled", true);
    const token = model.get().values.agentMcpToken;
    expect(token).toMatch(/^a*1$/);
    expect(bridge.saved.get("agentMcpToken")).toBe(token);
    expect(agentCalls).toEqual([[true, token]]);
    expect(model.get().mcpRunning).toBe(true);
    await model.change("agentMcpEnabled", false);
    expect(model.get().values.agentMcpToken).toBe(token);
    await model.change("agentMcpEnabled", true);
    expect(agentCalls.at(-1)).toEqual([true, token]);
    await model.regenerateToken();
    expect(agentCalls.at(-1)).toEqual([true, "a".repeat(31) + "2"]);
  });

  it("a failing switch shows its text", async () => {
    model = new PreferencesModel({
      ...appPreferencesDeps,
      setAgentServer: async () => {
        throw new Error("Token demasiado corto.");
      },
      newToken: () => "short",
    });
    model.open();
    await flush();
    await model.change("agentMcpEnabled", true);
    expect(model.get().agentError).toBe("Token demasiado corto.");
  });
});

describe("closing", () => {
  it("waits for every write in flight, once", async () => {
    model.open();
    await flush();
    let release!: () => void;
    bridge.ops.set("store.save", () => new Promise<null>((r) => (release = () => r(null))));
    void model.leavePrompt("Describe it\n");
    await flush();
    let closed = 0;
    const first = model.close(() => (closed += 1));
    const second = model.close(() => (closed += 1));
    await flush();
    expect(closed).toBe(0);
    release();
    await first;
    await second;
    expect(closed).toBe(1);
  });
});

describe("helpers", () => {
  it("formats model sizes", () => {
    const cases: [number | null | undefined, string][] = [
      [undefined, ""],
      [0, ""],
      [274_302_450, "262 MB"],
      [1_073_741_823, "1024 MB"],
      [1_073_741_824, "1.0 GB"],
      [7_816_589_312, "7.3 GB"],
    ];
    for (const [bytes, text] of cases) expect(formatModelSize(bytes)).toBe(text);
  });

  it("builds the agent clients' connection texts", () => {
    const t = "0123456789abcdef0123456789abcdef";
    expect(agentConnectionText("claude-code", t)).toBe(
      `claude mcp add --scope user --transport http screencapture http://127.0.0.1:41436/mcp --header "Authorization: Bearer ${t}"`,
    );
    expect(JSON.parse(agentConnectionText("cursor", t))).toEqual({
      mcpServers: { screencapture: { url: "http://127.0.0.1:41436/mcp", headers: { Authorization: `Bearer ${t}` } } },
    });
    expect(agentConnectionText("vscode", t)).toContain('\n  "servers": {');
    expect(JSON.parse(agentConnectionText("claude-desktop", t)).mcpServers.screencapture.env).toEqual({ AUTH_HEADER: `Bearer ${t}` });
  });

  it("Escape is taken in the capture phase and goes no further", () => {
    let listener: ((e: KeyboardEvent) => void) | null = null;
    let capture = false;
    const target: EscapeTarget = {
      addEventListener: (_t, fn, c) => {
        listener = fn;
        capture = c;
      },
      removeEventListener: () => {
        listener = null;
      },
    };
    let closes = 0;
    const stop = closeOnEscape(() => (closes += 1), target);
    expect(capture).toBe(true);
    const stopped: string[] = [];
    const key = (k: string) =>
      ({
        key: k,
        preventDefault: () => stopped.push("default"),
        stopPropagation: () => stopped.push("propagation"),
        stopImmediatePropagation: () => stopped.push("immediate"),
      }) as unknown as KeyboardEvent;
    listener!(key("a"));
    expect(closes).toBe(0);
    listener!(key("Escape"));
    expect(closes).toBe(1);
    expect(stopped).toEqual(["default", "propagation", "immediate"]);
    stop();
    expect(listener).toBeNull();
  });
});
