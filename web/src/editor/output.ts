// The one way a capture's image leaves the editor: composited with its marks. Copying, saving,
// sending and every other consumer take the image from here, never from `item.image` directly.
import { invoke } from "../ipc";
import type { CaptureItem } from "../capture/captureItem";
import { captureListState } from "../capture/captureList";
import { translate } from "../shell/i18n";
import { clearError, errorMessage, showError, showStatus } from "../shell/status";
import { composite } from "./composite";

export type CaptureImageSource = Pick<CaptureItem, "image" | "annotations">;

export function compositeCapture(item: CaptureImageSource): Promise<string> {
  return composite(item.image, item.annotations);
}

// Composites, then puts the PNG on the clipboard; a failed composite copies nothing.
export async function copyCaptureImage(item: CaptureImageSource): Promise<void> {
  const dataUrl = await compositeCapture(item);
  await invoke("copy_image", { dataUrl });
}

// The copy button, `menu-copy` and Ctrl+Enter: the active capture with its marks. True when the
// copy succeeded; a failure goes to the error line.
export async function copyActiveCapture(): Promise<boolean> {
  const s = captureListState();
  const active = s.items.find((c) => c.id === s.activeId);
  if (!active) return false;
  try {
    await copyCaptureImage(active);
    clearError();
    showStatus(translate("app.statusCopied"));
    return true;
  } catch (e) {
    showError(errorMessage(e));
    return false;
  }
}
