// Puts the history into the main window: the one save signature of the program, the flush the
// capture list calls for evicted captures, the flush the quit flow and the update installer ask
// for (start-up step 22 hands it to the update policy), and the mirror itself, which starts with
// the shell (step 22) and follows every change of the capture list.
import { setSaveSignature } from "../capture/captureItem";
import { setCaptureHooks } from "../capture/captureHooks";
import { captureListState, subscribeCaptureList } from "../capture/captureList";
import { registerStartStep, setShellServices } from "../shell/services";
import { historyMirror } from "./service";
import { saveSignature } from "./signature";

let installed = false;

export function installHistory(): void {
  if (installed) return;
  installed = true;
  setSaveSignature(saveSignature);
  setCaptureHooks({ flushHistory: (items) => historyMirror.flush(items) });
  setShellServices({ mirrorCapturesToHistory: () => historyMirror.flush(captureListState().items) });
  registerStartStep(22, () => {
    const current = () => captureListState().items;
    const stop = subscribeCaptureList(() => historyMirror.schedule(current));
    if (current().length > 0) historyMirror.schedule(current);
    return () => {
      stop();
      historyMirror.stop();
    };
  });
}
