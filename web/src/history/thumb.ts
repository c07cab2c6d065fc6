// The small JPEG kept inside each history record so the dialog can show the list without
// reading full images.
import { decodedImage, scaledCanvas } from "../editor/surface";

export const THUMB_MAX_WIDTH = 320;
export const THUMB_QUALITY = 0.7;

// Scaled to at most 320 px wide, never enlarged; each side rounded (halves up), at least 1 px.
export function thumbSize(w: number, h: number): { width: number; height: number } {
  const s = Math.min(1, THUMB_MAX_WIDTH / w);
  return { width: Math.max(1, Math.round(w * s)), height: Math.max(1, Math.round(h * s)) };
}

// The thumbnail of an image data URL, or the empty text when it cannot be decoded or drawn.
export async function makeHistoryThumb(dataUrl: string): Promise<string> {
  try {
    const img = await decodedImage(dataUrl);
    const w = img.naturalWidth;
    const h = img.naturalHeight;
    if (!(w > 0 && h > 0)) return "";
    const size = thumbSize(w, h);
    const canvas = scaledCanvas(img, size.width, size.height);
    if (!canvas) return "";
    const out = canvas.toDataURL("image/jpeg", THUMB_QUALITY);
    return out.startsWith("data:image/jpeg") ? out : "";
  } catch {
    return "";
  }
}
