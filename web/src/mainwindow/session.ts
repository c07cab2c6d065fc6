// The images saved in the previous run, offered on the empty state: their thumbnails, reopening
// them and withdrawing them from the offer (the files themselves are never touched).
import { invoke, shellCall } from "../ipc";
import { captureListState, insertCaptureItems } from "../capture/captureList";
import { freshCapture, newCaptureId, saveSignature, type CaptureItem } from "../capture/captureItem";
import { translate } from "../shell/i18n";
import { patchShellInfo, shellInfo } from "../shell/info";
import { removeRecentSaved } from "../shell/settings";
import { clearError, errorMessage, showError, showStatus, whileBusy } from "../shell/status";

export const OFFER_THUMBS = 6;
export const REOPEN_LIMIT = 10;

function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

export function withdraw(paths: readonly string[]): void {
  const gone = new Set(paths);
  patchShellInfo({ recentOffered: shellInfo().recentOffered.filter((p) => !gone.has(p)) });
  void removeRecentSaved(paths).catch(() => {});
}

export function missingStatus(missing: readonly string[]): string {
  return missing.length === 1
    ? translate("app.statusSessionMissing", { name: baseName(missing[0]) })
    : translate("app.statusSessionMissingMany", { n: missing.length });
}

export async function reopenOffered(paths: readonly string[]): Promise<void> {
  await whileBusy(async () => {
    clearError();
    try {
      const opened: CaptureItem[] = [];
      const missing: string[] = [];
      for (const path of paths.slice(0, REOPEN_LIMIT)) {
        try {
          const image = await invoke<string>("load_image_file", { path });
          const now = Date.now();
          const item: CaptureItem = { ...freshCapture(newCaptureId(now + opened.length), image, now), savedPath: path };
          // No project of its own: a reopened file belongs to the project whose folder holds it.
          item.savedSig = saveSignature(item);
          opened.push(item);
        } catch {
          missing.push(path);
        }
      }
      if (missing.length > 0) await removeRecentSaved(missing).catch(() => {});
      if (opened.length > 0) {
        insertCaptureItems(opened, opened[0].id);
        showStatus(
          missing.length > 0
            ? translate("app.statusSessionReopenedSomeMissing", { n: opened.length, m: missing.length })
            : translate("app.statusSessionReopened", { n: opened.length }),
        );
      } else if (missing.length > 0) {
        showStatus(missingStatus(missing));
      }
    } catch (e) {
      showError(errorMessage(e));
    } finally {
      // Every path of the set leaves the offer, reopened or not.
      const gone = new Set(paths);
      patchShellInfo({ recentOffered: shellInfo().recentOffered.filter((p) => !gone.has(p)) });
    }
  });
}

export async function revealOffered(path: string): Promise<void> {
  const existing = await invoke<string[]>("existing_paths", { paths: [path] }).catch(() => [path]);
  if (Array.isArray(existing) && existing.includes(path)) {
    await shellCall("opener.revealItemInDir", { path }).catch(() => {});
  } else {
    withdraw([path]);
    showStatus(missingStatus([path]));
  }
}

// Thumbnails of the first offered paths, loaded one after another while the list is empty; a
// path whose thumbnail fails is withdrawn.
const requested = new Set<string>();

export async function loadOfferThumbs(offered: readonly string[], put: (path: string, url: string) => void): Promise<void> {
  for (const path of offered.slice(0, OFFER_THUMBS)) {
    if (requested.has(path) || captureListState().items.length > 0) continue;
    requested.add(path);
    try {
      put(path, await invoke<string>("load_image_thumb", { path, maxSide: 240 }));
    } catch {
      withdraw([path]);
    }
  }
}
