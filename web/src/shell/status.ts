// The main page's shared state outside the capture list: the status line (status text, error
// text, saved indicator), the toasts, and the busy and modal flags. Each change replaces the
// record and tells the subscribers synchronously.
import { createStore } from "./store";
export interface SavedIndicator {
  path: string;
  captureId: string | null;
}

export interface Toast {
  id: number;
  text: string;
}

export interface ShellStatus {
  status: string;
  error: string;
  saved: SavedIndicator | null;
  toasts: readonly Toast[];
  // A capture, window pick, reopening of last session's images or webhook send is running.
  busy: boolean;
  // The Canvas, Preferences, the flows manager, About or the shortcuts help is open.
  modal: boolean;
}

export const TOAST_LIFE_MS = 4000;

const initial: ShellStatus = { status: "", error: "", saved: null, toasts: [], busy: false, modal: false };
const store = createStore<ShellStatus>(initial, "status");
const set = store.patch;
let nextToast = 1;
let busyCount = 0;

export const shellStatus = store.get;
export const subscribeShellStatus = store.subscribe;

// A status text replaces the saved indicator.
export function showStatus(text: string): void {
  set({ status: text, saved: null });
}

export function showSaved(leadText: string, path: string, captureId: string | null): void {
  set({ status: leadText, saved: { path, captureId } });
}

// An error stays until the next operation clears it.
export function showError(text: string): void {
  set({ error: text });
}

export function clearError(): void {
  if (store.get().error !== "") set({ error: "" });
}

export function showToast(text: string, lifeMs: number = TOAST_LIFE_MS): number {
  const id = nextToast++;
  set({ toasts: [...store.get().toasts, { id, text }] });
  setTimeout(() => dismissToast(id), lifeMs);
  return id;
}

export function dismissToast(id: number): void {
  if (store.get().toasts.some((t) => t.id === id)) set({ toasts: store.get().toasts.filter((t) => t.id !== id) });
}

// Busy for the length of one piece of work, whatever its outcome; overlapping pieces keep the
// flag until the last one ends.
export async function whileBusy<T>(work: () => Promise<T>): Promise<T> {
  busyCount++;
  if (!store.get().busy) set({ busy: true });
  try {
    return await work();
  } finally {
    busyCount--;
    if (busyCount === 0) set({ busy: false });
  }
}

// Several screens can be open at once (the shortcuts help over Preferences, say): the page is
// modal while any of them is, so each one reports under its own name.
const modalOwners = new Set<string>();

export function setModal(open: boolean, owner = "screen"): void {
  if (open) modalOwners.add(owner);
  else modalOwners.delete(owner);
  const modal = modalOwners.size > 0;
  if (store.get().modal !== modal) set({ modal });
}

export function errorMessage(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function resetShellStatusForTesting(): void {
  store.resetForTesting();
  busyCount = 0;
  modalOwners.clear();
}
