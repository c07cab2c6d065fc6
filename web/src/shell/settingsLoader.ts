// The main page's settings loader: runs when the shell starts and each time Preferences closes.
// Its steps run one after another; a failure is written to the console and ends the loader, and
// the page keeps the values it had.
import { invoke } from "../ipc";
import { setLanguage, translate } from "./i18n";
import { shellServices } from "./services";
import { captureDelayOf, loadSettings, toolOf, type Settings } from "./settings";
import { showError, errorMessage } from "./status";
import { createStore } from "./store";
import { applyTheme } from "./theme";

// The page's mirror of the settings, read by the pieces it hosts.
const mirror = createStore<Settings | null>(null, "settings");

export const shellSettings = mirror.get;
export const subscribeShellSettings = mirror.subscribe;

// Changes one mirrored value at once (the controls that own a key write it themselves).
export function patchShellSettings(part: Partial<Settings>): void {
  const s = mirror.get();
  if (s) mirror.set({ ...s, ...part });
}

function fireAndForget(cmd: string, args: Record<string, unknown>): void {
  invoke(cmd, args).catch(() => {});
}

export async function runSettingsLoader(): Promise<Settings | null> {
  const svc = shellServices();
  try {
    const loaded = await loadSettings();
    const promptBefore = translate("common.defaultPrompt");
    setLanguage(loaded.language);
    // Defaults are taken in the language current when they are read: once the stored language
    // applies, read again so that an absent default prompt comes in that language.
    const s = translate("common.defaultPrompt") === promptBefore ? loaded : await loadSettings();
    applyTheme(s.theme);
    fireAndForget("set_hide_on_capture", { value: s.hideOnCapture });
    fireAndForget("set_dock_mode", { mode: s.dockMode });
    const applied: Settings = { ...s, captureDelay: captureDelayOf(s.captureDelay), lastTool: toolOf(s.lastTool) };
    mirror.set(applied);
    svc.setFlowsAvailableForAgents(applied.flowsEnabled);
    if (applied.flowsEnabled) await svc.loadFlows();
    const on = applied.agentMcpEnabled && applied.agentMcpToken !== "";
    svc.setAgentServer(on, applied.agentMcpToken).catch((e) => {
      showError(`${translate("settings.agentStartFailed")} ${errorMessage(e)}`);
    });
    const status = await invoke<{ running?: unknown } | null>("ollama_status", { host: applied.ollamaHost });
    svc.setOllamaRunning(status?.running === true);
    return applied;
  } catch (e) {
    console.error("settings loader:", errorMessage(e));
    return mirror.get();
  }
}

export const resetShellSettingsForTesting = mirror.resetForTesting;
