// The main window shell's start-up, in its fixed order. Each step issues its requests and goes
// on; no step waits for an earlier one unless it says so, and a failing step (a command that is
// not there yet, a piece that throws) touches no other. Everything a step sets up is undone by
// the answered cleanup.
import { invoke, listen, shellCall } from "../ipc";
import {
  checkForUpdatesInteractive,
  gatherUnattendedStatus,
  setHistoryKeeper,
  setLossSummarySource,
  setSaveAllUnsaved,
} from "../update/policy";
import { startUnattendedInstaller, startUpdateScheduler } from "../update/scheduler";
import { shellActions, type ShellActionName } from "../shell/actions";
import { currentLanguage, subscribeLanguage } from "../shell/i18n";
import { patchShellInfo, type MonitorInfo } from "../shell/info";
import { setShellServices, shellServices, startStepsOf } from "../shell/services";
import { applyAutostart, defaultSaveFolder, loadSettings, readActiveProject, readProjects, readRecentSaved, removeRecentSaved } from "../shell/settings";
import { runSettingsLoader, shellSettings, subscribeShellSettings } from "../shell/settingsLoader";
import { errorMessage, showError, shellStatus } from "../shell/status";

type Cleanup = () => void;

export class Lifetime {
  private cleanups: Cleanup[] = [];
  private ended = false;

  get gone(): boolean {
    return this.ended;
  }

  add(cleanup: Cleanup | void | null | undefined): void {
    if (!cleanup) return;
    if (this.ended) runQuietly(cleanup);
    else this.cleanups.push(cleanup);
  }

  // A registration that completes after the shell went away is undone as soon as it completes.
  addLater(pending: Promise<Cleanup | void>): void {
    pending.then((c) => this.add(c)).catch((e) => console.error("start-up:", errorMessage(e)));
  }

  end(): void {
    this.ended = true;
    for (const c of this.cleanups.splice(0).reverse()) runQuietly(c);
  }
}

function runQuietly(fn: () => void): void {
  try {
    fn();
  } catch (e) {
    console.error("cleanup:", errorMessage(e));
  }
}

function quiet(p: Promise<unknown>): void {
  p.catch(() => {});
}

function onEvent(life: Lifetime, event: string, handler: () => void): void {
  life.addLater(listen(event, handler));
}

// A non-empty selection in a text field, or selected text anywhere on the page.
export function hasTextSelection(doc: Document | undefined = globalThis.document): boolean {
  if (!doc) return false;
  const el = doc.activeElement as (HTMLInputElement | HTMLTextAreaElement | null);
  if (el && (el.tagName === "TEXTAREA" || el.tagName === "INPUT")) {
    try {
      if (el.selectionStart !== null && el.selectionEnd !== null && el.selectionEnd > el.selectionStart) return true;
    } catch {
      // inputs without a text selection (check boxes) throw here
    }
  }
  const sel = doc.getSelection?.();
  return !!sel && !sel.isCollapsed && sel.toString() !== "";
}

function runAction(name: ShellActionName): () => void {
  return () => shellActions[name]();
}

// The steps of the shell's own, by number; pieces registered for a step run right after it.
const steps: Record<number, (life: Lifetime) => void | Promise<void>> = {
  1: (life) => {
    setShellServices({ checkForUpdates: () => void checkForUpdatesInteractive() });
    life.add(startUpdateScheduler());
  },
  2: async () => {
    patchShellInfo({ saveFolder: await defaultSaveFolder(null) });
  },
  3: () => {
    invoke<MonitorInfo[]>("list_monitors")
      .then((monitors) => patchShellInfo({ monitors: Array.isArray(monitors) ? monitors : [] }))
      .catch((e) => showError(errorMessage(e)));
    quiet(invoke("screen_capture_allowed"));
    invoke<string | null>("native_ocr_engine")
      .then((engine) => patchShellInfo({ ocrEngine: typeof engine === "string" && engine ? engine : null }))
      .catch(() => {});
    quiet(runSettingsLoader());
  },
  4: async () => {
    const version = await shellCall<string>("app.version");
    if (typeof version === "string") patchShellInfo({ version });
  },
  5: async () => {
    await applyAutostart((await loadSettings()).autostart);
  },
  6: async () => {
    const [projects, activeProjectId] = await Promise.all([readProjects(), readActiveProject()]);
    patchShellInfo({ projects, activeProjectId });
  },
  7: async () => {
    const recent = await readRecentSaved();
    if (recent.length === 0) return;
    const existing = await invoke<string[]>("existing_paths", { paths: recent });
    const present = new Set(Array.isArray(existing) ? existing : []);
    const missing = recent.filter((p) => !present.has(p));
    if (missing.length > 0) await removeRecentSaved(missing);
    patchShellInfo({ recentOffered: recent.filter((p) => present.has(p)) });
  },
  8: () => {
    quiet(invoke("lan_set_pending", { n: 0 }));
  },
  15: (life) => {
    const svc = () => shellServices();
    setLossSummarySource(() => ({ captures: svc().unsavedCaptureCount(), lienzo: svc().canvasHasContent() }));
    const status = () =>
      gatherUnattendedStatus({
        autoUpdate: () => shellSettings()?.autoUpdate ?? true,
        windowVisible: () => shellCall<boolean>("window.isVisible"),
        unsavedCaptures: () => svc().unsavedCaptureCount(),
        canvasHasContent: () => svc().canvasHasContent(),
        captureInProgress: () => svc().captureInProgress(),
        dialogOpen: () => shellStatus().modal,
        flowRunPending: () => svc().flowRunPending(),
      });
    life.add(startUnattendedInstaller(status));
  },
  // 16: the update scheduler of step 1 listens for `menu-check-updates` itself.
  17: (life) => {
    let sent: { delay: number; lang: string } | null = null;
    const send = () => {
      const delay = shellSettings()?.captureDelay ?? 0;
      const lang = currentLanguage();
      if (sent?.delay !== delay) quiet(invoke("set_capture_delay", { seconds: delay }));
      if (sent?.lang !== lang) quiet(invoke("set_app_language", { lang }));
      sent = { delay, lang };
    };
    send();
    life.add(subscribeLanguage(send));
    life.add(subscribeShellSettings(send));
  },
  18: (life) => {
    onEvent(life, "dock-capture-screen", runAction("screen"));
    onEvent(life, "dock-capture-region", runAction("region"));
    onEvent(life, "dock-capture-screen-delayed", runAction("screenDelayed"));
    onEvent(life, "dock-capture-region-delayed", runAction("regionDelayed"));
  },
  20: () => {
    setSaveAllUnsaved(() => shellServices().saveAllUnsaved());
  },
  21: (life) => {
    onEvent(life, "menu-quit", runAction("quit"));
    onEvent(life, "menu-copy", () => {
      if (hasTextSelection()) document.execCommand("copy");
      else shellServices().copyActiveCapture();
    });
  },
  22: () => {
    setHistoryKeeper(() => shellServices().mirrorCapturesToHistory());
  },
  26: (life) => {
    let sent = "";
    const send = () => {
      const svc = shellServices();
      const args = {
        canSave: svc.hasActiveCapture(),
        pending: svc.unsavedCaptureCount(),
        autoSave: shellSettings()?.autoSave ?? false,
      };
      const key = `${JSON.stringify(args)}|${currentLanguage()}`;
      if (key === sent) return;
      sent = key;
      quiet(invoke("sync_file_menu", args));
    };
    send();
    life.add(subscribeLanguage(send));
    life.add(subscribeShellSettings(send));
    life.add(shellServices().subscribeCaptureList(send));
  },
};

export const LAST_STEP = 27;

async function runStep(n: number, life: Lifetime): Promise<void> {
  const own = steps[n];
  const all = [
    ...(own ? [() => own(life)] : []),
    ...startStepsOf(n).map((start) => async () => life.add(await start())),
  ];
  for (const run of all) {
    // Started in order; later steps do not wait for this one's answers.
    Promise.resolve()
      .then(run)
      .catch((e) => console.error(`start-up step ${n}:`, errorMessage(e)));
  }
}

// Starts the main window shell; answers the function that takes it down again.
export function startMainShell(): () => void {
  const life = new Lifetime();
  for (let n = 1; n <= LAST_STEP; n++) void runStep(n, life);
  return () => life.end();
}
