// The one update state of the main page and the operations that change it: checks (shared while
// one is in flight), the guarded install with its `proceed` gate, dismissal.
import { invoke } from "../ipc";
import { currentLanguage } from "../shell/i18n";
import { createStore } from "../shell/store";
import type { Language } from "../texts";
import { pickReleaseNotes } from "./releaseNotes";
import { shellUpdater, type UpdateHandle, type Updater } from "./updater";
import {
  initialUpdateState,
  progressStep,
  reduceUpdate,
  type UpdateEvent,
  type UpdateState,
} from "./updateState";
import { errorMessage } from "../shell/status";

export type CheckResult =
  | { kind: "uptodate" }
  | { kind: "available"; version: string; notes: string }
  | { kind: "error"; error: string }
  | { kind: "busy" };

export type InstallResult =
  | { kind: "busy" }
  | { kind: "uptodate" }
  | { kind: "deferred" }
  | { kind: "installed" }
  | { kind: "error"; error: string };

export type InstallStage = "download" | "install";

export interface InstallOptions {
  proceed?: (stage: InstallStage) => Promise<boolean>;
}

export interface UpdateStore {
  get(): UpdateState;
  subscribe(listener: () => void): () => void;
  check(options?: { manual?: boolean }): Promise<CheckResult>;
  maybeCheck(threshold: number): Promise<CheckResult | undefined>;
  install(options?: InstallOptions): Promise<InstallResult>;
  dismiss(): void;
}

export interface UpdateStoreDeps {
  updater: Updater;
  now(): number;
  language(): Language;
  restart(): Promise<unknown>;
}

export const FAILED_CHECK_BACKOFF = 900_000;
export const FRESH_CHECK_AGE = 60_000;

export function createUpdateStore(deps: UpdateStoreDeps): UpdateStore {
  const state = createStore<UpdateState>(initialUpdateState, "update");
  let held: UpdateHandle | null = null;
  let inFlight: Promise<CheckResult> | null = null;
  let installing = false;
  let beingInstalled: UpdateHandle | null = null;
  let lastFailedAt: number | null = null;

  const apply = (e: UpdateEvent) => {
    state.set(reduceUpdate(state.get(), e, installing));
  };

  const release = (h: UpdateHandle | null) => {
    if (h) h.release().catch(() => {});
  };

  const runCheck = (): Promise<CheckResult> => {
    if (inFlight) return inFlight;
    apply({ type: "checkStarted" });
    const run = async (): Promise<CheckResult> => {
      try {
        const found = await deps.updater.check();
        lastFailedAt = null;
        const at = deps.now();
        if (!found) {
          if (held !== beingInstalled) release(held);
          held = null;
          apply({ type: "checkFoundNone", at });
          return { kind: "uptodate" };
        }
        if (held && held !== found && held !== beingInstalled) release(held);
        held = found;
        const notes = pickReleaseNotes(found, deps.language());
        apply({ type: "checkFound", at, version: found.version, notes });
        return { kind: "available", version: found.version, notes };
      } catch (e) {
        lastFailedAt = deps.now();
        return { kind: "error", error: errorMessage(e) };
      } finally {
        inFlight = null;
        apply({ type: "checkEnded" });
      }
    };
    inFlight = run();
    return inFlight;
  };

  const store: UpdateStore = {
    get: state.get,
    subscribe: state.subscribe,

    async check(options = {}) {
      if (installing) return { kind: "busy" };
      const r = await runCheck();
      if (options.manual && !installing) {
        if (r.kind === "uptodate") apply({ type: "manualUpToDate" });
        else if (r.kind === "error") apply({ type: "manualCheckFailed", error: r.error });
      }
      return r;
    },

    async maybeCheck(threshold) {
      const now = deps.now();
      if (installing || inFlight) return undefined;
      const checkedAt = state.get().lastCheckedAt;
      if (checkedAt !== null && now - checkedAt < threshold) return undefined;
      if (lastFailedAt !== null && now - lastFailedAt < Math.min(threshold, FAILED_CHECK_BACKOFF)) {
        return undefined;
      }
      return runCheck();
    },

    async install(options = {}) {
      if (installing) return { kind: "busy" };
      installing = true;
      apply({ type: "installStarted" });
      const defer = (): InstallResult => {
        apply({ type: "deferred" });
        return { kind: "deferred" };
      };
      try {
        const awaited = inFlight ? await inFlight : null;
        const checkedAt = state.get().lastCheckedAt;
        const recent = held !== null && checkedAt !== null && deps.now() - checkedAt < FRESH_CHECK_AGE;
        if (awaited?.kind !== "uptodate" && !recent) {
          const r = await runCheck();
          if (r.kind === "error") {
            apply({ type: "failed", error: r.error });
            return r;
          }
        }
        const update = held;
        if (!update) {
          apply({ type: "installNothingHeld" });
          return { kind: "uptodate" };
        }
        apply({ type: "installOffer", version: update.version, notes: pickReleaseNotes(update, deps.language()) });
        if (options.proceed && !(await options.proceed("download"))) return defer();

        beingInstalled = update;
        let count = 0;
        let total: number | null = null;
        await update.download((e) => {
          if (e.event === "started") {
            total = e.contentLength && e.contentLength > 0 ? e.contentLength : null;
            apply({ type: "downloadStarted", total });
          } else if (e.event === "progress") {
            const before = progressStep(count, total);
            count += e.chunkLength;
            if (progressStep(count, total) !== before) apply({ type: "downloadProgress", downloaded: count });
          } else {
            apply({ type: "downloadProgress", downloaded: count });
          }
        });
        if (options.proceed && !(await options.proceed("install"))) return defer();

        apply({ type: "installingPackage" });
        await update.install();
        await deps.restart();
        return { kind: "installed" };
      } catch (e) {
        const error = errorMessage(e);
        apply({ type: "failed", error });
        return { kind: "error", error };
      } finally {
        installing = false;
        if (beingInstalled && beingInstalled !== held) release(beingInstalled);
        beingInstalled = null;
      }
    },

    dismiss() {
      apply({ type: "dismiss" });
    },
  };
  return store;
}

export const updateStore: UpdateStore = createUpdateStore({
  updater: shellUpdater,
  now: () => Date.now(),
  language: () => currentLanguage(),
  restart: () => invoke("restart_app"),
});
