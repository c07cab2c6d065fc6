// The capture actions' real surroundings: the native bridge, the current window, the capture
// list, the texts and the status line.
import { emit, invoke, listen, shellCall } from "../ipc";
import type { Annotation } from "../editor/annotations/types";
import { ocrSignature } from "../history/signature";
import { translate } from "../shell/i18n";
import type { CaptureEnv } from "./actions";
import { captureHooks } from "./captureHooks";
import { addCapture, captureListState, updateCapture } from "./captureList";
import { captureSettings } from "./captureSettings";

// The text signature of the capture record: the image and its blur marks.
function textSignature(image: string, annotations: readonly Annotation[]): string {
  return ocrSignature({ image, annotations });
}

const panelListeners = new Set<() => void>();
let textRequests = 0;

// The side panel brings its text tab forward when this counter moves.
export function textRequestCount(): number {
  return textRequests;
}

export function subscribeTextRequests(l: () => void): () => void {
  panelListeners.add(l);
  return () => {
    panelListeners.delete(l);
  };
}

export function defaultCaptureEnv(extra: Partial<CaptureEnv> = {}): CaptureEnv {
  const env: CaptureEnv = {
    invoke: (cmd, args) => invoke(cmd, args ?? {}),
    emit: (event, payload) => emit(event, payload),
    listen: (event, handler) => listen(event, handler),
    hideWindow: () => shellCall("window.hide"),
    showWindow: () => shellCall("window.show"),
    focusWindow: () => shellCall("window.setFocus"),
    showStatus: (text) => captureHooks().showStatus(text),
    showStatusError: (text) => captureHooks().showStatusError(text),
    setCapturing: () => {},
    setCaptureAllowed: () => {},
    addCapture: (image, source, scale, kind) => addCapture(image, source, scale, kind),
    settings: () => captureSettings(),
    t: (key, values) => translate(key, values),
    patchCaptureOcr: (id, patch, sig) =>
      updateCapture(id, (c) => {
        const ocr = { ...c.ocr, ...patch };
        if (sig !== undefined && patch.text !== undefined) {
          if (textSignature(c.image, c.annotations) !== sig) {
            // The capture changed while its text was read: the text no longer belongs to it.
            ocr.text = "";
            ocr.textError = translate("ocr.staleResult");
          } else {
            ocr.textSig = sig;
          }
        }
        return { ...c, ocr };
      }),
    ocrSignatureOf: (id) => {
      const c = captureListState().items.find((i) => i.id === id);
      return c ? textSignature(c.image, c.annotations) : null;
    },
    ocrSignatureOfImage: (image) => textSignature(image, []),
    textRequested: () => {
      textRequests++;
      for (const l of [...panelListeners]) l();
    },
    ...extra,
  };
  return env;
}
