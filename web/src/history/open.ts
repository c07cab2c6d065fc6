// Opening a history entry: the capture in the list is selected, else it is rebuilt from its
// stored record and image and put at the head of the list.
import { invoke } from "../ipc";
import { captureListState, insertCaptureItems, setActiveCapture } from "../capture/captureList";
import { translate } from "../shell/i18n";
import { errorMessage, showError } from "../shell/status";
import { captureFromMeta, type HistoryEntry } from "./captureMeta";
import { setHistoryDialogOpen } from "./dialogState";

export async function openHistoryEntry(entry: HistoryEntry): Promise<void> {
  setHistoryDialogOpen(false);
  if (captureListState().items.some((c) => c.id === entry.id)) {
    setActiveCapture(entry.id);
    return;
  }
  try {
    const image = await invoke<string>("history_image", { id: entry.id });
    const capture = captureFromMeta(entry.meta, image);
    if (!capture) throw new Error(translate("history.openFailed"));
    // Evicted captures go to the history through the list's own hand-over.
    insertCaptureItems([capture], capture.id);
  } catch (e) {
    showError(errorMessage(e));
  }
}
