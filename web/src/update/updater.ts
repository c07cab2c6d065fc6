// The shell's updater as the update policy sees it: a check that answers an update handle or
// nothing, and per handle a download with progress notifications, the install and the release.
// The application's implementation goes through the shell-facility route of the main window.
import { listen, shellCall } from "../ipc";

export type DownloadEvent =
  | { event: "started"; contentLength: number | null }
  | { event: "progress"; chunkLength: number }
  | { event: "finished" };

export interface UpdateHandle {
  readonly version: string;
  readonly notes: string;
  readonly rawJson: unknown;
  download(onEvent: (e: DownloadEvent) => void): Promise<void>;
  install(): Promise<void>;
  release(): Promise<void>;
}

export interface Updater {
  check(): Promise<UpdateHandle | null>;
}

interface CheckAnswer {
  rid: number;
  version: string;
  notes?: string;
  rawJson?: unknown;
}

export const DOWNLOAD_EVENT = "updater-download";

function shellHandle(a: CheckAnswer): UpdateHandle {
  const rid = a.rid;
  return {
    version: a.version,
    notes: typeof a.notes === "string" ? a.notes : "",
    rawJson: a.rawJson ?? null,
    async download(onEvent) {
      const stop = await listen<DownloadEvent & { rid: number }>(DOWNLOAD_EVENT, (m) => {
        if (m.payload && m.payload.rid === rid) onEvent(m.payload);
      });
      try {
        await shellCall("updater.download", { rid });
      } finally {
        stop();
      }
    },
    async install() {
      await shellCall("updater.install", { rid });
    },
    async release() {
      await shellCall("resources.close", { rid });
    },
  };
}

export const shellUpdater: Updater = {
  async check() {
    const a = await shellCall<CheckAnswer | null>("updater.check");
    return a ? shellHandle(a) : null;
  },
};
