// Test stand-ins for the shell's updater: handles whose download sends chosen notifications and
// whose install and release are recorded.
import type { DownloadEvent, UpdateHandle, Updater } from "./updater";

export interface FakeHandle extends UpdateHandle {
  released: number;
  installed: number;
  downloads: number;
}

export interface FakeUpdater extends Updater {
  offer: { version: string; notes?: string; rawJson?: unknown } | null;
  failCheck: string | null;
  failInstall: string | null;
  failDownload: string | null;
  events: DownloadEvent[];
  handles: FakeHandle[];
  checks: number;
  // While set, checks wait for it.
  gate: Promise<void> | null;
  onDownload: (() => Promise<void> | void) | null;
}

export function fakeUpdater(): FakeUpdater {
  const u: FakeUpdater = {
    offer: null,
    failCheck: null,
    failInstall: null,
    failDownload: null,
    events: [{ event: "started", contentLength: 1000 }, { event: "progress", chunkLength: 1000 }, { event: "finished" }],
    handles: [],
    checks: 0,
    gate: null,
    onDownload: null,
    async check() {
      u.checks += 1;
      if (u.gate) await u.gate;
      if (u.failCheck) throw new Error(u.failCheck);
      if (!u.offer) return null;
      const offer = u.offer;
      const h: FakeHandle = {
        version: offer.version,
        notes: offer.notes ?? "",
        rawJson: offer.rawJson ?? { version: offer.version, notes: offer.notes ?? "" },
        released: 0,
        installed: 0,
        downloads: 0,
        async download(onEvent) {
          h.downloads += 1;
          if (u.onDownload) await u.onDownload();
          if (u.failDownload) throw new Error(u.failDownload);
          for (const e of u.events) onEvent(e);
        },
        async install() {
          if (u.failInstall) throw new Error(u.failInstall);
          h.installed += 1;
        },
        async release() {
          h.released += 1;
        },
      };
      u.handles.push(h);
      return h;
    },
  };
  return u;
}

export function deferred<T = void>(): { promise: Promise<T>; resolve: (v: T) => void } {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}
