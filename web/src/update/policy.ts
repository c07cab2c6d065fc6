// When the program installs: the user's road (confirmation about unsaved work, dialogs) and the
// unattended road (only when nothing can be lost, nobody is looking and the connection is not
// metered; the relaunched program starts hidden again).
import { invoke, shellCall } from "../ipc";
import { translate } from "../shell/i18n";
import { errorMessage } from "../shell/status";
import { updateStore, type InstallResult, type UpdateStore } from "./updateStore";
import type { UpdateState } from "./updateState";

// ---- Registration points, filled by the main window's shell. ----

export interface LossSummary {
  captures: number;
  lienzo: boolean;
}
export interface SaveAllResult {
  saved: number;
  failed: number;
}

let lossSummarySource: () => LossSummary = () => ({ captures: 0, lienzo: false });
let saveAllUnsaved: (() => Promise<SaveAllResult>) | null = null;
let historyKeeper: (() => Promise<boolean>) | null = null;

export function setLossSummarySource(source: () => LossSummary): void {
  lossSummarySource = source;
}
export function setSaveAllUnsaved(fn: (() => Promise<SaveAllResult>) | null): void {
  saveAllUnsaved = fn;
}
export function setHistoryKeeper(fn: (() => Promise<boolean>) | null): void {
  historyKeeper = fn;
}
export function resetUpdatePolicyForTesting(): void {
  lossSummarySource = () => ({ captures: 0, lienzo: false });
  saveAllUnsaved = null;
  historyKeeper = null;
  interactiveRunning = false;
  unattendedRunning = false;
  lastFailed = null;
}

export function lossWeight(s: LossSummary): number {
  return s.captures + (s.lienzo ? 1 : 0);
}

// ---- Dialogs. ----

type DialogKind = "info" | "warning" | "error";
type DialogAnswer = "ok" | "alt" | "cancel";

async function runningVersion(): Promise<string> {
  try {
    const v = await shellCall<string>("app.version");
    return typeof v === "string" ? v : "";
  } catch {
    return "";
  }
}

interface DialogLabels {
  ok?: string;
  alt?: string;
  cancel?: string;
}

async function showDialog(kind: DialogKind, body: string, labels: DialogLabels = {}): Promise<DialogAnswer> {
  await invoke("bring_to_front").catch(() => {});
  const title = translate("update.dialogTitle", { version: await runningVersion() });
  try {
    const args: Record<string, unknown> = { title, body, kind };
    for (const [k, v] of Object.entries(labels)) if (v !== undefined) args[k] = v;
    const a = await invoke<string>("native_dialog", args);
    return a === "ok" || a === "alt" ? a : "cancel";
  } catch {
    return "cancel";
  }
}

// The captures count as kept when the history keeper wrote every one of them.
export async function lossSummary(): Promise<LossSummary> {
  const s = { ...lossSummarySource() };
  if (s.captures > 0 && historyKeeper) {
    let kept = false;
    try {
      kept = await historyKeeper();
    } catch {
      kept = false;
    }
    if (kept) s.captures = 0;
  }
  return s;
}

export async function confirmLoss(s: LossSummary): Promise<boolean> {
  const items: string[] = [];
  if (s.captures > 0) items.push(translate("update.lossCaptures", { count: s.captures }));
  if (s.lienzo) items.push(translate("update.lossLienzo"));
  const what = items.join(" · ");
  const save = s.captures > 0 ? saveAllUnsaved : null;
  const body = save
    ? translate(s.lienzo ? "update.saveBodyLienzo" : "update.saveBody", { what })
    : translate("update.lossBody", { what });
  const answer = await showDialog("warning", body, {
    ok: translate(save ? "update.saveInstall" : "update.lossInstall"),
    alt: save ? translate("update.installNoSave") : undefined,
    cancel: translate("update.later"),
  });
  if (answer === "cancel") return false;
  if (answer === "alt" || !save) return true;
  // Installs only when everything was written: no failed save, and no capture left unsaved
  // (one changed while saving, or a save-all already running that saved nothing).
  try {
    return (await save()).failed === 0 && lossSummarySource().captures === 0;
  } catch {
    return false;
  }
}

// ---- The user's road. ----

export async function installWithConfirmation(store: UpdateStore = updateStore): Promise<InstallResult> {
  let accepted = 0;
  return store.install({
    proceed: async () => {
      const s = await lossSummary();
      if (lossWeight(s) <= accepted) return true;
      if (!(await confirmLoss(s))) return false;
      accepted = lossWeight(await lossSummary());
      return true;
    },
  });
}

let interactiveRunning = false;

export async function checkForUpdatesInteractive(store: UpdateStore = updateStore): Promise<void> {
  if (interactiveRunning) return;
  interactiveRunning = true;
  try {
    const failed = (reason: string) =>
      showDialog("error", translate("update.dialogFailed", { reason }));
    const upToDate = async () =>
      showDialog("info", translate("update.dialogUpToDate", { version: await runningVersion() }));
    const r = await store.check({ manual: true });
    if (r.kind === "busy") return;
    if (r.kind === "error") {
      await failed(r.error);
      return;
    }
    if (r.kind === "uptodate") {
      await upToDate();
      return;
    }
    let body = translate("update.dialogFound", { version: r.version });
    if (r.notes) body += `\n\n${translate("update.notesTitle")}\n${r.notes}`;
    const answer = await showDialog("info", body, {
      ok: translate("update.dialogInstall"),
      cancel: translate("update.later"),
    });
    if (answer !== "ok") return;
    const done = await installWithConfirmation(store);
    if (done.kind === "error") await failed(done.error);
    else if (done.kind === "uptodate") await upToDate();
  } finally {
    interactiveRunning = false;
  }
}

// ---- The unattended road. ----

export interface UnattendedStatus {
  enabled: boolean;
  windowVisible: boolean;
  unsavedCaptures: number;
  busy: boolean;
}

export type UnattendedReason = "disabled" | "nothing" | "window" | "unsaved" | "busy" | "retry";

export interface LastFailed {
  version: string;
  at: number;
}

export const RETRY_BLOCK = 86_400_000;

export function gateReason(s: UnattendedStatus): "disabled" | "window" | "unsaved" | "busy" | null {
  if (!s.enabled) return "disabled";
  if (s.windowVisible) return "window";
  if (s.unsavedCaptures > 0) return "unsaved";
  if (s.busy) return "busy";
  return null;
}

export function unattendedStartReason(
  s: UnattendedStatus,
  state: Pick<UpdateState, "phase" | "version">,
  failed: LastFailed | null,
  now: number,
): UnattendedReason | null {
  if (!s.enabled) return "disabled";
  if ((state.phase !== "available" && state.phase !== "error") || state.version === "") return "nothing";
  if (s.windowVisible) return "window";
  if (s.unsavedCaptures > 0) return "unsaved";
  if (s.busy) return "busy";
  if (failed && failed.version === state.version && now - failed.at < RETRY_BLOCK) return "retry";
  return null;
}

// Only an answer of exactly false counts as unmetered; null, true and a failed call do not.
export async function networkIsUnmetered(): Promise<boolean> {
  try {
    return (await invoke<unknown>("network_is_metered")) === false;
  } catch {
    return false;
  }
}

// The pieces of an UnattendedStatus, which the main window's shell knows.
export interface StatusSources {
  autoUpdate(): boolean;
  windowVisible(): Promise<boolean>;
  unsavedCaptures(): number;
  canvasHasContent(): boolean;
  captureInProgress(): boolean;
  dialogOpen(): boolean;
  flowRunPending(): boolean;
}

// Visibility first, then region selection, then the counts; failed queries count on the safe
// side (visible, busy).
export async function gatherUnattendedStatus(src: StatusSources): Promise<UnattendedStatus> {
  let windowVisible = true;
  try {
    windowVisible = (await src.windowVisible()) !== false;
  } catch {
    windowVisible = true;
  }
  let regionBusy = true;
  try {
    regionBusy = (await invoke<unknown>("region_in_progress")) !== false;
  } catch {
    regionBusy = true;
  }
  return {
    enabled: src.autoUpdate(),
    windowVisible,
    unsavedCaptures: src.unsavedCaptures() + (src.canvasHasContent() ? 1 : 0),
    busy: src.captureInProgress() || src.dialogOpen() || regionBusy || src.flowRunPending(),
  };
}

let unattendedRunning = false;
let lastFailed: LastFailed | null = null;

export function lastUnattendedFailure(): LastFailed | null {
  return lastFailed;
}

export async function tryUnattendedInstall(
  status: () => Promise<UnattendedStatus>,
  store: UpdateStore = updateStore,
  now: () => number = Date.now,
): Promise<InstallResult | null> {
  if (unattendedRunning) return null;
  unattendedRunning = true;
  try {
    const s = await status();
    if (unattendedStartReason(s, store.get(), lastFailed, now()) !== null) return null;
    if (!(await networkIsUnmetered())) return null;
    const version = store.get().version;
    const r = await store.install({
      proceed: async (stage) => {
        if (gateReason(await status()) !== null) return false;
        if (!(await networkIsUnmetered())) return false;
        if (stage === "install") await invoke("mark_relaunch_hidden");
        return true;
      },
    });
    if (r.kind !== "installed") await invoke("clear_relaunch_hidden").catch(() => {});
    if (r.kind === "error") lastFailed = { version, at: now() };
    return r;
  } catch (e) {
    await invoke("clear_relaunch_hidden").catch(() => {});
    console.error("unattended update failed", errorMessage(e));
    return null;
  } finally {
    unattendedRunning = false;
  }
}
