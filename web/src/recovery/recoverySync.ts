// Keeps the recovery store equal to the set of unsaved captures while the user works, and brings
// them back when the main window's page starts, so unsaved work survives a crash, an update or a
// power cut.
//
// Everything that touches the store (the start-up listing, the syncs, the clear of switching the
// option off) runs on one chain, strictly one after another: a listing can never read a store
// that a clear queued before it is about to empty. Every change of the option starts a new
// generation; work of an older generation stops at its next step and leaves the cache alone.
import type { CaptureItem } from "../capture/captureItem";
import { captureFromMeta, captureMetaText } from "../history/captureMeta";
import { createChain } from "../history/chain";
import type { FailureLog } from "../history/log";
import { isUnsaved } from "../history/signature";

export const RECOVERY_DEBOUNCE_MS = 400;

export interface RecoveryEntry {
  meta: string;
  image: string;
}

export interface RecoveryStore {
  put(id: string, meta: string, image: string | null): Promise<unknown>;
  remove(ids: string[]): Promise<unknown>;
  list(): Promise<unknown>;
  clear(): Promise<unknown>;
}

export interface RecoveryDeps {
  store: RecoveryStore;
  // The capture list followed by its buffer of closed captures.
  watched(): readonly CaptureItem[];
  // Hands the restored captures, newest first, to the capture list.
  restore(items: CaptureItem[]): void;
  log: FailureLog;
  // Settles once captures that left the list have reached the history; entries are removed from
  // the store only after that, so a capture is always in one store or the other.
  beforeRemove?(): Promise<void>;
}

export interface RecoverySync {
  // The option's value as the settings loader read it; null until it has read them.
  setSetting(on: boolean | null): void;
  // The watched captures changed.
  changed(): void;
  // Settles when everything queued so far has ended.
  idle(): Promise<void>;
  stop(): void;
}

interface Stored {
  image: string;
  meta: string;
}

// The entries of a listing rebuilt as captures, newest first; unreadable ones are left out
// (and stay in the store: nothing removes an id the cache never held).
export function restoredCaptures(listing: unknown): CaptureItem[] {
  if (!Array.isArray(listing)) return [];
  const out: CaptureItem[] = [];
  for (const e of listing) {
    const entry = e as Partial<RecoveryEntry> | null;
    if (!entry || typeof entry.meta !== "string" || typeof entry.image !== "string") continue;
    const c = captureFromMeta(entry.meta, entry.image);
    if (c) out.push(c);
  }
  // Stable: equal times keep the store's ascending id order.
  return out.sort((a, b) => b.createdAt - a.createdAt);
}

export function createRecoverySync(deps: RecoveryDeps): RecoverySync {
  const cache = new Map<string, Stored>();
  const chain = createChain();
  let setting: boolean | null = null;
  let generation = 0;
  let ready = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  function cancelTimer(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function schedule(): void {
    cancelTimer();
    timer = setTimeout(() => {
      timer = null;
      void chain.run(sync);
    }, RECOVERY_DEBOUNCE_MS);
  }

  async function restore(gen: number): Promise<void> {
    let listing: unknown = null;
    try {
      listing = await deps.store.list();
    } catch (e) {
      deps.log("recovery_list", e);
    }
    if (gen !== generation) return;
    const items = restoredCaptures(listing);
    // An empty cached text: the first sync rewrites the metadata of those still unsaved.
    for (const c of items) cache.set(c.id, { image: c.image, meta: "" });
    if (items.length > 0) {
      try {
        deps.restore(items);
      } catch (e) {
        deps.log("recovery_list", e);
      }
    }
    ready = true;
    void chain.run(sync);
  }

  async function sync(): Promise<void> {
    if (!ready) return;
    const gen = generation;
    const kept = new Set<string>();
    const puts: { id: string; meta: string; image: string | null }[] = [];
    for (const c of deps.watched()) {
      if (kept.has(c.id) || !isUnsaved(c)) continue;
      kept.add(c.id);
      const meta = captureMetaText(c);
      const last = cache.get(c.id);
      if (last && last.image === c.image) {
        if (last.meta !== meta) puts.push({ id: c.id, meta, image: null });
      } else {
        puts.push({ id: c.id, meta, image: c.image });
      }
    }
    const gone = [...cache.keys()].filter((id) => !kept.has(id));
    for (const put of puts) {
      try {
        await deps.store.put(put.id, put.meta, put.image);
        if (gen !== generation) return;
        cache.set(put.id, { image: put.image ?? cache.get(put.id)?.image ?? "", meta: put.meta });
      } catch (e) {
        if (gen !== generation) return;
        deps.log("recovery_put", e);
      }
    }
    if (gone.length === 0) return;
    if (deps.beforeRemove) await deps.beforeRemove().catch(() => {});
    if (gen !== generation) return;
    try {
      await deps.store.remove(gone);
    } catch (e) {
      deps.log("recovery_remove", e);
    }
    if (gen !== generation) return;
    for (const id of gone) cache.delete(id);
  }

  return {
    setSetting(on) {
      if (on === setting) return;
      setting = on;
      generation++;
      const gen = generation;
      if (on === null) {
        ready = false;
        cancelTimer();
        return;
      }
      if (!on) {
        ready = false;
        cancelTimer();
        cache.clear();
        void chain.run(async () => {
          try {
            await deps.store.clear();
          } catch (e) {
            deps.log("recovery_clear", e);
          }
        });
        return;
      }
      ready = false;
      void chain.run(() => restore(gen));
      schedule();
    },
    changed() {
      if (setting === true) schedule();
    },
    idle: () => chain.idle(),
    stop() {
      cancelTimer();
      generation++;
      ready = false;
    },
  };
}
