// When the main window looks for updates: at once when its shell starts, every 6 hours, after a
// wake or on focus once the last check is over an hour old; nothing for 15 minutes after a
// failed check. And when the unattended installer tries: every minute, and at once when a new
// version is offered.
import { listen } from "../ipc";
import { checkForUpdatesInteractive, tryUnattendedInstall, type UnattendedStatus } from "./policy";
import { updateStore, type UpdateStore } from "./updateStore";

export const TICK = 60_000;
export const PERIODIC_THRESHOLD = 21_600_000;
export const SHORT_THRESHOLD = 3_600_000;
export const WAKE_GAP = 180_000;

export interface SchedulerEnv {
  now(): number;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  // Focus gains of the main window; answers the unsubscribe function.
  onFocus(fn: () => void): Promise<() => void>;
}

function windowFocus(fn: () => void): Promise<() => void> {
  if (typeof window === "undefined") return Promise.reject(new Error("no window"));
  window.addEventListener("focus", fn);
  return Promise.resolve(() => window.removeEventListener("focus", fn));
}

export const browserSchedulerEnv: SchedulerEnv = {
  now: () => Date.now(),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
  onFocus: windowFocus,
};

export function startUpdateScheduler(
  store: UpdateStore = updateStore,
  env: SchedulerEnv = browserSchedulerEnv,
): () => void {
  const quietly = (p: Promise<unknown>) => {
    p.catch(() => {});
  };
  quietly(store.maybeCheck(0));
  let last = env.now();
  const timer = env.setInterval(() => {
    const now = env.now();
    quietly(store.maybeCheck(now - last > WAKE_GAP ? SHORT_THRESHOLD : PERIODIC_THRESHOLD));
    last = now;
  }, TICK);
  let stopped = false;
  let unsubscribeFocus: (() => void) | null = null;
  env
    .onFocus(() => quietly(store.maybeCheck(SHORT_THRESHOLD)))
    .then((off) => {
      if (stopped) off();
      else unsubscribeFocus = off;
    })
    .catch(() => {});
  let stopMenu: (() => void) | null = null;
  listen("menu-check-updates", () => {
    void checkForUpdatesInteractive(store);
  })
    .then((off) => {
      if (stopped) off();
      else stopMenu = off;
    })
    .catch(() => {});
  return () => {
    stopped = true;
    env.clearInterval(timer);
    unsubscribeFocus?.();
    stopMenu?.();
  };
}

// The unattended installer's rhythm: every minute, and at once when the store's version changes
// to a new non-empty value.
export function startUnattendedInstaller(
  status: () => Promise<UnattendedStatus>,
  store: UpdateStore = updateStore,
  env: Pick<SchedulerEnv, "setInterval" | "clearInterval" | "now"> = browserSchedulerEnv,
): () => void {
  const attempt = () => {
    tryUnattendedInstall(status, store, env.now).catch(() => {});
  };
  let seen = store.get().version;
  const unsubscribe = store.subscribe(() => {
    const v = store.get().version;
    if (v !== "" && v !== seen) {
      seen = v;
      attempt();
    }
  });
  const timer = env.setInterval(attempt, TICK);
  return () => {
    env.clearInterval(timer);
    unsubscribe();
  };
}
