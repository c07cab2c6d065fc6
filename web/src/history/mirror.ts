// Copies each capture of the list into the history store shortly after it changes. It remembers
// per capture id what it last stored and writes only what changed: the metadata alone after an
// edit of the marks or the texts, the image and a new thumbnail when the image itself differs.
// Flushes run one after another; the dialog's remove and clear run on the same chain, so a put
// that was in flight cannot leave the cache claiming an entry the store no longer has.
import type { CaptureItem } from "../capture/captureItem";
import { captureMetaText } from "./captureMeta";
import { createChain } from "./chain";
import type { FailureLog } from "./log";

export const MIRROR_DEBOUNCE_MS = 400;

export interface HistoryStore {
  put(id: string, meta: string, image: string | null): Promise<unknown>;
  remove(ids: string[]): Promise<unknown>;
  clear(): Promise<unknown>;
}

export interface MirrorDeps {
  store: HistoryStore;
  makeThumb(image: string): Promise<string>;
  log: FailureLog;
}

interface Stored {
  image: string;
  meta: string;
  thumb: string;
}

export interface Put {
  id: string;
  meta: string;
  image: string | null;
}

// What the given captures need written, against what was stored last.
export function diffCaptures(items: readonly CaptureItem[], stored: ReadonlyMap<string, Stored>): Put[] {
  const puts: Put[] = [];
  for (const c of items) {
    const meta = captureMetaText(c);
    const last = stored.get(c.id);
    if (!last || last.image !== c.image) puts.push({ id: c.id, meta, image: c.image });
    else if (last.meta !== meta) puts.push({ id: c.id, meta, image: null });
  }
  return puts;
}

// The stored history record: our own metadata text with `thumb` as its last member. The text
// never holds `thumb` itself, so appending gives what parsing, adding and serialising would.
export function historyRecordText(meta: string, thumb: string): string {
  return `${meta.slice(0, -1)},"thumb":${JSON.stringify(thumb)}}`;
}

export interface HistoryMirror {
  // Writes what changed among these captures now; true when every write succeeded.
  flush(items: readonly CaptureItem[]): Promise<boolean>;
  // Restarts the debounce; when it fires, flushes the list as it is then.
  schedule(current: () => readonly CaptureItem[]): void;
  // The dialog's delete and clear, with the cache records of those ids dropped.
  remove(ids: string[]): Promise<void>;
  clear(): Promise<void>;
  // Settles when every flush queued so far has ended.
  settled(): Promise<void>;
  stop(): void;
}

export function createHistoryMirror(deps: MirrorDeps): HistoryMirror {
  const cache = new Map<string, Stored>();
  const chain = createChain();
  let timer: ReturnType<typeof setTimeout> | null = null;

  async function flushNow(items: readonly CaptureItem[]): Promise<boolean> {
    let ok = true;
    const byId = new Map(items.map((c) => [c.id, c]));
    for (const put of diffCaptures(items, cache)) {
      const last = cache.get(put.id);
      const thumb = put.image !== null ? await deps.makeThumb(put.image).catch(() => "") : (last?.thumb ?? "");
      try {
        await deps.store.put(put.id, historyRecordText(put.meta, thumb), put.image);
        cache.set(put.id, {
          image: byId.get(put.id)?.image ?? last?.image ?? "",
          meta: put.meta,
          thumb,
        });
      } catch (e) {
        ok = false;
        deps.log("history_put", e);
      }
    }
    return ok;
  }

  return {
    flush: (items) => chain.run(() => flushNow(items)),
    schedule(current) {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        // The recovery sync's timer falls due at the same moment and its write is the one that
        // keeps unsaved work safe: let it post first, then decode thumbnails.
        setTimeout(() => void chain.run(() => flushNow(current())), 0);
      }, MIRROR_DEBOUNCE_MS);
    },
    remove: (ids) =>
      chain.run(async () => {
        try {
          await deps.store.remove(ids);
        } catch (e) {
          deps.log("history_remove", e);
        }
        for (const id of ids) cache.delete(id);
      }),
    clear: () =>
      chain.run(async () => {
        try {
          await deps.store.clear();
        } catch (e) {
          deps.log("history_clear", e);
        }
        cache.clear();
      }),
    settled: () => chain.idle(),
    stop() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
