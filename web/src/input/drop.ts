// Files dropped onto the main window: what is opened, what is skipped and what the status says.
import { errorMessage } from "../shell/status";
export const DROP_LIMIT = 10;
export const IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff"] as const;

// A path inside a drag-out folder (the page writes a capture there before dragging it out, so a
// capture dropped back onto its own window is not opened again).
const DRAG_OUT = /[/\\]cvl-drag-[^/\\]+[/\\]/;
const IMAGE = new RegExp(`\\.(${IMAGE_EXTENSIONS.join("|")})$`, "i");

export function isDragOutPath(path: string): boolean {
  return DRAG_OUT.test(path);
}

export function isImagePath(path: string): boolean {
  return IMAGE.test(path);
}

export interface DropPlan {
  images: string[]; // at most DROP_LIMIT, in the drop's order
  skipped: number; // other files (not counting drag-out ones)
}

export function planDrop(paths: readonly string[]): DropPlan {
  const kept = paths.filter((p) => !isDragOutPath(p));
  const images = kept.filter(isImagePath);
  return { images: images.slice(0, DROP_LIMIT), skipped: kept.length - images.length };
}

export interface DropDeps {
  load(path: string): Promise<string>; // load_image_file → a PNG data URL
  add(image: string): void; // addCapture with kind "file"
  clearError(): void;
  showError(text: string): void;
  showStatus(text: string): void;
  translate(key: string, values?: Record<string, string | number>): string;
}

export async function openDroppedFiles(paths: readonly string[], deps: DropDeps): Promise<void> {
  const plan = planDrop(paths);
  if (plan.images.length === 0) {
    if (plan.skipped > 0) deps.showError(deps.translate("app.dropUnsupported"));
    return;
  }
  deps.clearError();
  let opened = 0;
  for (const path of plan.images) {
    try {
      deps.add(await deps.load(path));
      opened++;
    } catch (e) {
      // The next image is tried all the same.
      deps.showError(errorMessage(e));
    }
  }
  if (opened === 1) deps.showStatus(deps.translate("app.statusOpened"));
  else deps.showStatus(deps.translate("app.statusOpenedMany", { n: opened }));
}
