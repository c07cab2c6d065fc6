// Images pasted into the main window join the capture list (no flows, no copy, no auto-save).
import { addCapture } from "./captureList";

// Draws the image at its natural size and answers the canvas as a PNG data URL.
async function toPngDataUrl(file: Blob): Promise<string> {
  const bitmap = await createImageBitmap(file);
  try {
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("canvas 2d unavailable");
    ctx.drawImage(bitmap, 0, 0);
    return canvas.toDataURL("image/png");
  } finally {
    bitmap.close();
  }
}

export function firstPastedImage(items: ArrayLike<{ kind: string; type: string; getAsFile(): File | null }>): File | null {
  for (let i = 0; i < items.length; i++) {
    const it = items[i];
    if (it.type.startsWith("image/")) return it.getAsFile();
  }
  return null;
}

export interface PasteIntakeDeps {
  modalOpen(): boolean;
  done(): void; // status "Imagen pegada"
  failed(message: string): void;
}

export function installPasteIntake(target: Document, deps: PasteIntakeDeps): () => void {
  const onPaste = (e: ClipboardEvent) => {
    if (deps.modalOpen() || !e.clipboardData) return;
    const file = firstPastedImage(e.clipboardData.items);
    if (!file) return; // other content: the page's default handling
    e.preventDefault();
    toPngDataUrl(file)
      .then((url) => {
        addCapture(url, null, null, "paste");
        deps.done();
      })
      .catch((err) => deps.failed(err instanceof Error ? err.message : String(err)));
  };
  target.addEventListener("paste", onPaste);
  return () => target.removeEventListener("paste", onPaste);
}
