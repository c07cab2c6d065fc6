// The crop tool's apply: the marks are burnt into the image, the result cut to the rectangle,
// and the capture takes the cut image with an undo step before it.
import { invoke } from "../ipc";
import type { CaptureItem } from "../capture/captureItem";
import { updateCapture } from "../capture/captureList";
import { recordChange } from "../input/undo";
import { translate } from "../shell/i18n";
import { clearError, errorMessage, showError, showStatus } from "../shell/status";
import type { Annotation } from "./annotations/types";
import { annotationBounds, moveAnnotation } from "./model/list";
import { roundHalfUp } from "./model/sizes";
import { compositeCapture } from "./output";
import { pngDataUrlSize } from "./pngSize";

export interface CropRect {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

export interface CropDeps {
  composite(item: Pick<CaptureItem, "image" | "annotations">): Promise<string>;
  cropImage(args: { dataUrl: string; x: number; y: number; width: number; height: number }): Promise<string>;
  update(id: string, change: (item: CaptureItem) => CaptureItem): void;
  showStatus(text: string): void;
  showError(text: string): void;
}

const defaultDeps: CropDeps = {
  composite: compositeCapture,
  cropImage: (args) => invoke<string>("crop_image", args),
  update: updateCapture,
  showStatus: (text) => {
    clearError();
    showStatus(text);
  },
  showError,
};

// Marks added while the crop ran follow the image's new origin; those left wholly outside go.
export function keepAddedMarks(
  added: readonly Annotation[],
  dx: number,
  dy: number,
  size: { width: number; height: number },
): Annotation[] {
  return added
    .map((a) => moveAnnotation(a, -dx, -dy))
    .filter((a) => {
      const b = annotationBounds(a);
      return b.x + b.w > 0 && b.y + b.h > 0 && b.x < size.width && b.y < size.height;
    });
}

function whole(v: number): number {
  return Math.max(0, roundHalfUp(Number.isFinite(v) ? v : 0));
}

// Answers whether the capture was cropped.
export async function cropCapture(item: CaptureItem, rect: CropRect, part: Partial<CropDeps> = {}): Promise<boolean> {
  const deps: CropDeps = { ...defaultDeps, ...part };
  const x = whole(rect.x);
  const y = whole(rect.y);
  const width = whole(rect.w);
  const height = whole(rect.h);
  const drawn = new Set(item.annotations.map((a) => a.id));
  let cropped: string;
  try {
    const flat = await deps.composite(item);
    cropped = await deps.cropImage({ dataUrl: flat, x, y, width, height });
  } catch (e) {
    deps.showError(errorMessage(e));
    return false;
  }
  const size = pngDataUrlSize(cropped) ?? { width, height };
  let applied = false;
  deps.update(item.id, (c) => {
    // Another change of the image while the crop ran wins; this result is of an older picture.
    if (c.image !== item.image) return c;
    applied = true;
    const added = c.annotations.filter((a) => !drawn.has(a.id));
    const before = recordChange(c);
    return {
      ...before,
      image: cropped,
      annotations: keepAddedMarks(added, x, y, size),
      ocr: { ...before.ocr, text: "", textError: "", ai: "", aiError: "" },
    };
  });
  if (applied) deps.showStatus(translate("app.statusCropped"));
  return applied;
}
