// The capture actions' real surroundings: the native bridge, the current window, the capture
// list, the texts and the status line.
import { emit, invoke, listen, shellCall } from "../ipc";
import { imageSignature, patchPanelState } from "../panel/panelState";
import { translate } from "../shell/i18n";
import { createStore } from "../shell/store";
import type { CaptureEnv } from "./actions";
import { captureHooks } from "./captureHooks";
import { addCapture, captureListState } from "./captureList";
import { captureSettings } from "./captureSettings";

// The side panel brings its text tab forward when this counter moves.
const textRequests = createStore(0, "text requests");

export const textRequestCount = textRequests.get;
export const subscribeTextRequests = textRequests.subscribe;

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
    // The side panel's patch: a text signed with the image it was read from lands only while
    // the capture still shows that image and its blur marks.
    patchCaptureOcr: (id, patch, sig) =>
      sig === undefined
        ? patchPanelState(id, patch)
        : patchPanelState(id, patch.text !== undefined ? { ...patch, textSig: sig } : patch, { sig, kind: "native" }),
    ocrSignatureOf: (id) => {
      const c = captureListState().items.find((i) => i.id === id);
      return c ? imageSignature(c) : null;
    },
    ocrSignatureOfImage: (image) => imageSignature({ image, annotations: [] }),
    textRequested: () => {
      textRequests.set(textRequests.get() + 1);
    },
    ...extra,
  };
  return env;
}
