// Puts the editor's output into the main page: the copy button, `menu-copy`, Ctrl+Enter and
// copy-on-capture all copy the composited image.
import { setCaptureHooks } from "../capture/captureHooks";
import { setInputHooks } from "../input/install";
import { setShellServices } from "../shell/services";
import { copyActiveCapture, copyCaptureImage } from "./output";

let installed = false;

export function installEditorOutput(): void {
  if (installed) return;
  installed = true;
  setInputHooks({ copyActive: copyActiveCapture });
  setShellServices({ copyActiveCapture: () => void copyActiveCapture() });
  setCaptureHooks({ copyImage: (dataUrl) => copyCaptureImage({ image: dataUrl, annotations: [] }) });
}
