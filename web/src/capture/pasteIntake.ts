// Images pasted into the main window join the capture list (no flows, no copy, no auto-save).
import { shellCall } from "../ipc";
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

// A paste aimed at something the user types into keeps the page's own handling.
export function pastesIntoText(target: EventTarget | null): boolean {
  const el = target as { tagName?: string; isContentEditable?: boolean } | null;
  if (!el || typeof el.tagName !== "string") return false;
  const tag = el.tagName.toLowerCase();
  return tag === "input" || tag === "textarea" || el.isContentEditable === true;
}

export interface PasteIntakeDeps {
  modalOpen(): boolean;
  done(): void; // status "Imagen pegada"
  failed(message: string): void;
  // The image another program put on the clipboard, as a PNG data URL, or null when it holds
  // none. The web view's paste event carries no image item for it.
  readClipboardImage?(): Promise<string | null>;
}

const readNativeClipboardImage = () => shellCall<string | null>("clipboard.readImage");

export function installPasteIntake(target: Document, deps: PasteIntakeDeps): () => void {
  const readNative = deps.readClipboardImage ?? readNativeClipboardImage;
  const take = (url: Promise<string | null>) =>
    url
      .then((u) => {
        if (u === null) return; // nothing to paste as an image
        addCapture(u, null, null, "paste");
        deps.done();
      })
      .catch((err) => deps.failed(err instanceof Error ? err.message : String(err)));
  const onPaste = (e: ClipboardEvent) => {
    if (deps.modalOpen()) return;
    const file = e.clipboardData ? firstPastedImage(e.clipboardData.items) : null;
    if (file) {
      e.preventDefault();
      void take(toPngDataUrl(file));
      return;
    }
    if (pastesIntoText(e.target)) return; // text into a field: the page's default handling
    void take(readNative());
  };
  target.addEventListener("paste", onPaste);
  return () => target.removeEventListener("paste", onPaste);
}
