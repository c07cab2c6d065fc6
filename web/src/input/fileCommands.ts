// The eight file commands, run at once by the menu button's menu and through the 400 ms throttle
// by the keys and the `menu-file` event.
import { invoke, shellCall } from "../ipc";
import { addCapture } from "../capture/captureList";
import { saveActive, saveActiveAs } from "../editor/saving/saving";
import { shellActions } from "../shell/actions";
import { setAutoSave } from "../shell/autoSaveSwitch";
import { translate } from "../shell/i18n";
import { shellServices } from "../shell/services";
import { shellSettings } from "../shell/settingsLoader";
import { clearError, errorMessage, showError, showStatus, shellStatus } from "../shell/status";
import { createThrottle, isFileCommandId, type FileCommandId } from "./keys";

export const OPEN_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "bmp", "webp", "tiff"] as const;

export async function openImageDialog(): Promise<void> {
  try {
    const chosen = await shellCall<string | string[] | null>("dialog.open", {
      multiple: false,
      directory: false,
      title: translate("app.openFile"),
      filters: [{ name: translate("app.openFileFilter"), extensions: [...OPEN_EXTENSIONS] }],
    });
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!path) return; // cancelled
    clearError();
    const image = await invoke<string>("load_image_file", { path });
    addCapture(image, null, null, "file");
    showStatus(translate("app.statusOpened"));
  } catch (e) {
    showError(errorMessage(e));
  }
}

function settle(p: Promise<unknown> | void): void {
  Promise.resolve(p).catch((e) => showError(errorMessage(e)));
}

export function runFileCommand(id: FileCommandId): void {
  switch (id) {
    case "open":
      void openImageDialog();
      return;
    case "save":
      return settle(saveActive());
    case "save-name":
      // Saves, then opens the status line's file-name field on the file.
      return settle(saveActive(true));
    case "save-as":
      return settle(saveActiveAs());
    case "save-all":
      return settle(shellServices().saveAllUnsaved());
    case "autosave":
      return settle(setAutoSave(!(shellSettings()?.autoSave ?? false)));
    case "preferences":
      return shellActions.settings();
    case "about":
      return shellActions.about();
  }
}

const throttle = createThrottle(400);

// The keys' and the `menu-file` event's way in: dropped while a modal is open, or when the same
// command was accepted less than 400 ms ago.
export function runThrottledFileCommand(id: unknown, now: number = Date.now()): boolean {
  if (!isFileCommandId(id)) return false;
  if (shellStatus().modal) return false;
  if (!throttle(id, now)) return false;
  runFileCommand(id);
  return true;
}
