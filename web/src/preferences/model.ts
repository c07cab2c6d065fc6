// The Preferences screen's state and behaviour, apart from its view: values loaded on each
// opening, one settings key written per change (taken back when the write fails), the few
// changes that act at once, and a close that waits for every write in flight.
import { invoke, shellCall } from "../ipc";
import { setLanguage, translate } from "../shell/i18n";
import {
  applyAutostart,
  defaultSaveFolder,
  DEFAULT_OLLAMA_HOST,
  loadSettings,
  writeSetting,
  type Settings,
} from "../shell/settings";
import { createStore, type Store } from "../shell/store";
import { applyTheme } from "../shell/theme";
import { shellServices } from "../shell/services";
import { newAgentToken, type AgentClient } from "./agentServices";
import { errorMessage } from "../shell/status";

export const PREFERENCE_TABS = ["general", "ai", "capture", "save", "webhook", "extras"] as const;
export type PreferencesTab = (typeof PREFERENCE_TABS)[number];

export const EDITED_KEYS = [
  "language", "theme", "autostart", "autoUpdate",
  "nativeOcr", "ollamaHost", "visionModel", "defaultPrompt",
  "hideOnCapture", "regionLegacy",
  "saveFolder", "autoSave", "nameWithSource", "recoverUnsaved", "copyOnCapture", "backupFolder", "backupOnSave",
  "webhookUrl", "webhookHeaderName", "webhookHeaderValue", "webhookIncludeImage", "webhookIncludeOcr",
  "flowsEnabled", "lienzoEnabled", "agentMcpEnabled", "agentMcpToken", "lanShareEnabled",
] as const satisfies readonly (keyof Settings)[];
export type EditedKey = (typeof EDITED_KEYS)[number];
export type PreferenceValues = Pick<Settings, EditedKey>;

// The text fields keep what the user typed when their write fails.
const TEXT_FIELDS = new Set<EditedKey>(["ollamaHost", "defaultPrompt", "webhookUrl", "webhookHeaderName", "webhookHeaderValue"]);

export interface OllamaModel {
  name: string;
  size?: number | null;
  supports_vision?: boolean;
}
export interface OllamaStatus {
  running: boolean;
  models: OllamaModel[];
  error?: string | null;
}

export interface PreferencesState {
  values: PreferenceValues;
  tab: PreferencesTab;
  ollama: OllamaStatus | null;
  refreshing: boolean;
  ocrEngine: string | null;
  saveFolderShown: string;
  agentClient: AgentClient;
  mcpRunning: boolean;
  agentError: string | null;
  saveError: string;
  closing: boolean;
}

export interface PreferencesDeps {
  loadSettings(): Promise<Settings>;
  writeSetting(key: string, value: unknown): Promise<void>;
  setLanguage(value: string): void;
  applyTheme(value: string): void;
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  applyAutostart(enabled: boolean): Promise<void>;
  defaultSaveFolder(saveFolder: unknown): Promise<string>;
  pickFolder(start: string | null, title: string): Promise<string | null>;
  setAgentServer(enabled: boolean, token: string): Promise<void>;
  newToken(): string;
}

async function pickFolder(start: string | null, title: string): Promise<string | null> {
  const args: Record<string, unknown> = { directory: true, multiple: false, title };
  if (start) args.defaultPath = start;
  const chosen = await shellCall<string | string[] | null>("dialog.open", args);
  if (Array.isArray(chosen)) return typeof chosen[0] === "string" ? chosen[0] : null;
  return typeof chosen === "string" && chosen !== "" ? chosen : null;
}

export const appPreferencesDeps: PreferencesDeps = {
  loadSettings,
  writeSetting,
  setLanguage,
  applyTheme: (v) => applyTheme(v),
  invoke,
  applyAutostart,
  defaultSaveFolder,
  pickFolder,
  // The shell's agent switch: the agent module installs it (with the tool list) when it starts.
  setAgentServer: async (enabled, token) => {
    await shellServices().setAgentServer(enabled, token);
  },
  newToken: newAgentToken,
};

function initialValues(): PreferenceValues {
  // The record's shape before the first load; the defaults' texts are not needed until then.
  return {
    language: "auto", theme: "system", autostart: true, autoUpdate: true,
    nativeOcr: true, ollamaHost: DEFAULT_OLLAMA_HOST, visionModel: null, defaultPrompt: "",
    hideOnCapture: true, regionLegacy: false,
    saveFolder: null, autoSave: false, nameWithSource: true, recoverUnsaved: true, copyOnCapture: true,
    backupFolder: null, backupOnSave: false,
    webhookUrl: "", webhookHeaderName: "", webhookHeaderValue: "", webhookIncludeImage: true, webhookIncludeOcr: true,
    flowsEnabled: false, lienzoEnabled: true, agentMcpEnabled: false, agentMcpToken: "", lanShareEnabled: false,
  };
}

export class PreferencesModel {
  private readonly store: Store<PreferencesState>;
  private readonly inFlight = new Set<Promise<unknown>>();

  constructor(private readonly deps: PreferencesDeps = appPreferencesDeps) {
    this.store = createStore<PreferencesState>({
      values: initialValues(),
      tab: "general",
      ollama: null,
      refreshing: false,
      ocrEngine: null,
      saveFolderShown: "",
      agentClient: "claude-code",
      mcpRunning: false,
      agentError: null,
      saveError: "",
      closing: false,
    }, "preferences");
  }

  get = (): PreferencesState => this.store.get();

  subscribe = (fn: () => void): (() => void) => this.store.subscribe(fn);

  private get s(): PreferencesState {
    return this.store.get();
  }

  private patch(p: Partial<PreferencesState>): void {
    this.store.patch(p);
  }

  private setValues(p: Partial<PreferenceValues>): void {
    this.patch({ values: { ...this.s.values, ...p } });
  }

  private track<T>(p: Promise<T>): Promise<T> {
    this.inFlight.add(p);
    const done = () => this.inFlight.delete(p);
    p.then(done, done);
    return p;
  }

  // ---- Opening. ----

  open(): void {
    this.patch({ closing: false });
    this.deps
      .invoke<string | null>("native_ocr_engine")
      .then((name) => this.patch({ ocrEngine: typeof name === "string" && name !== "" ? name : null }))
      .catch(() => this.patch({ ocrEngine: null }));
    this.deps
      .loadSettings()
      .then(async (settings) => {
        const values = {} as Record<string, unknown>;
        for (const k of EDITED_KEYS) values[k] = settings[k];
        this.setValues(values as Partial<PreferenceValues>);
        await this.refreshRunning();
        await this.showSaveFolder();
        await this.refreshOllama(this.s.values.ollamaHost);
      })
      .catch(() => {
        // The screen keeps the values it held.
      });
  }

  private async refreshRunning(): Promise<void> {
    let running = false;
    try {
      running = (await this.deps.invoke<boolean>("mcp_running")) === true;
    } catch {
      running = false;
    }
    this.patch({ mcpRunning: running });
  }

  private async showSaveFolder(): Promise<void> {
    try {
      this.patch({ saveFolderShown: await this.deps.defaultSaveFolder(this.s.values.saveFolder) });
    } catch {
      // The displayed folder stays as it was.
    }
  }

  // ---- Writing one key. ----

  savePreference(key: EditedKey, value: unknown): Promise<boolean> {
    const write = this.deps.writeSetting(key, value).then(
      () => {
        this.patch({ saveError: "" });
        return true;
      },
      async (e: unknown) => {
        this.patch({ saveError: errorMessage(e) });
        await this.takeBack(key);
        return false;
      },
    );
    return this.track(write);
  }

  private async takeBack(key: EditedKey): Promise<void> {
    if (TEXT_FIELDS.has(key)) return;
    let stored: Settings;
    try {
      stored = await this.deps.loadSettings();
    } catch {
      return;
    }
    if (key === "agentMcpEnabled" || key === "agentMcpToken") {
      this.setValues({ agentMcpEnabled: stored.agentMcpEnabled, agentMcpToken: stored.agentMcpToken });
      return;
    }
    this.setValues({ [key]: stored[key] } as Partial<PreferenceValues>);
    if (key === "hideOnCapture") this.deps.invoke("set_hide_on_capture", { value: stored.hideOnCapture }).catch(() => {});
    if (key === "language") this.deps.setLanguage(stored.language);
    if (key === "theme") this.deps.applyTheme(stored.theme);
    if (key === "saveFolder") await this.showSaveFolder();
  }

  // ---- Controls. ----

  setTab(tab: PreferencesTab): void {
    this.patch({ tab });
  }

  setAgentClient(client: AgentClient): void {
    this.patch({ agentClient: client });
  }

  // Check boxes, drop-downs and radio buttons.
  change<K extends EditedKey>(key: K, value: PreferenceValues[K]): Promise<boolean> {
    this.setValues({ [key]: value } as Partial<PreferenceValues>);
    switch (key) {
      case "language":
        this.deps.setLanguage(String(value));
        return this.savePreference(key, value);
      case "theme":
        this.deps.applyTheme(String(value));
        return this.savePreference(key, value);
      case "hideOnCapture":
        this.deps.invoke("set_hide_on_capture", { value }).catch(() => {});
        return this.savePreference(key, value);
      case "autostart":
        return this.savePreference(key, value).then(async (ok) => {
          if (ok) await this.deps.applyAutostart(Boolean(value)).catch(() => {});
          return ok;
        });
      case "agentMcpEnabled": {
        const on = Boolean(value);
        const token = on && !this.s.values.agentMcpToken ? this.deps.newToken() : this.s.values.agentMcpToken;
        return this.applyAgentSettings(on, token);
      }
      default:
        return this.savePreference(key, value);
    }
  }

  // Text fields: typing changes only the field; leaving it writes.
  type<K extends EditedKey>(key: K, text: PreferenceValues[K]): void {
    this.setValues({ [key]: text } as Partial<PreferenceValues>);
  }

  async leaveHost(text: string): Promise<void> {
    const host = text.trim() || DEFAULT_OLLAMA_HOST;
    this.setValues({ ollamaHost: host });
    await this.savePreference("ollamaHost", host);
    await this.refreshOllama(host);
  }

  leavePrompt(text: string): Promise<boolean> {
    return this.savePreference("defaultPrompt", text);
  }

  leaveWebhookUrl(text: string): Promise<boolean> {
    const url = text.trim();
    this.setValues({ webhookUrl: url });
    return this.savePreference("webhookUrl", url);
  }

  leaveWebhookHeader(key: "webhookHeaderName" | "webhookHeaderValue", text: string): Promise<boolean> {
    return this.savePreference(key, text.trim());
  }

  async pickSaveFolder(): Promise<void> {
    const chosen = await this.deps.pickFolder(this.s.saveFolderShown || null, translate("settings.saveFolderLabel")).catch(() => null);
    if (!chosen) return;
    this.setValues({ saveFolder: chosen });
    this.patch({ saveFolderShown: chosen });
    await this.savePreference("saveFolder", chosen);
  }

  async pickBackupFolder(): Promise<void> {
    const chosen = await this.deps.pickFolder(this.s.values.backupFolder, translate("settings.backupFolderLabel")).catch(() => null);
    if (!chosen) return;
    this.setValues({ backupFolder: chosen });
    await this.savePreference("backupFolder", chosen);
  }

  async clearBackup(): Promise<void> {
    this.setValues({ backupFolder: null, backupOnSave: false });
    await this.savePreference("backupFolder", null);
    await this.savePreference("backupOnSave", false);
  }

  // ---- Agent server. ----

  async applyAgentSettings(enabled: boolean, token: string): Promise<boolean> {
    this.setValues({ agentMcpEnabled: enabled, agentMcpToken: token });
    if (!(await this.savePreference("agentMcpEnabled", enabled))) return false;
    if (!(await this.savePreference("agentMcpToken", token))) return false;
    this.patch({ agentError: null });
    try {
      await this.deps.setAgentServer(enabled && token !== "", token);
    } catch (e) {
      this.patch({ agentError: errorMessage(e) });
    }
    await this.refreshRunning();
    return true;
  }

  // Copies a connection text; nothing is shown, a failure is ignored.
  copy(text: string): void {
    this.deps.invoke("copy_text", { text }).catch(() => {});
  }

  regenerateToken(): Promise<boolean> {
    return this.applyAgentSettings(this.s.values.agentMcpEnabled, this.deps.newToken());
  }

  // ---- Model server. ----

  async refreshOllama(host?: string): Promise<void> {
    this.patch({ refreshing: true });
    try {
      const status = await this.deps.invoke<OllamaStatus>("ollama_status", { host: host ?? this.s.values.ollamaHost });
      if (status && typeof status === "object") {
        this.patch({ ollama: { running: !!status.running, models: Array.isArray(status.models) ? status.models : [], error: status.error ?? null } });
      }
    } catch {
      // The status shown stays as it was.
    } finally {
      this.patch({ refreshing: false });
    }
  }

  // ---- Closing. ----

  // The view takes the focus from a field inside the panel first, so its write starts now.
  async close(onClose: () => void): Promise<void> {
    if (this.s.closing) return;
    this.patch({ closing: true });
    await Promise.allSettled([...this.inFlight]);
    onClose();
  }
}
