// Drawing surfaces for the compositor and the stage's cached layers, and the page's one way to
// decode a picture and to draw it scaled. A surface whose 2D context cannot be had comes back
// with a null context; the caller decides whether that is a failure.
import type { Context2D } from "./annotations/kind";

export interface LoadedImage {
  readonly image: CanvasImageSource;
  readonly width: number;
  readonly height: number;
}

// The picture at `src` (a data URL or one of the page's own) in an image element, decoded.
export async function decodedImage(src: string): Promise<HTMLImageElement> {
  const img = new Image();
  img.src = src;
  await img.decode();
  return img;
}

export async function loadedImage(src: string): Promise<LoadedImage> {
  const img = await decodedImage(src);
  return { image: img, width: img.naturalWidth, height: img.naturalHeight };
}

// A canvas element of the given size with `source` drawn over all of it, smoothed at high
// quality; null when no 2D context can be had.
export function scaledCanvas(source: CanvasImageSource, width: number, height: number): HTMLCanvasElement | null {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(source, 0, 0, width, height);
  return canvas;
}

export const NO_CONTEXT_ERROR = "composite: no 2D canvas context — refusing to output an unredacted image";

export interface Surface {
  readonly canvas: HTMLCanvasElement | OffscreenCanvas;
  readonly ctx: Context2D | null;
}

export type SurfaceFactory = (width: number, height: number) => Surface;

// An OffscreenCanvas where the web view has one, else a detached canvas element. `readBack`
// asks for a surface kept in memory, for pixels that are read back (blur sources, the
// compositor's result). `element` asks for a canvas element even where OffscreenCanvas exists:
// its PNG encoding (toDataURL) measured about a third faster than convertToBlob at 4K.
export function canvasSurfaceFactory(readBack: boolean, element = false): SurfaceFactory {
  return (width, height) => {
    const w = Math.max(1, Math.floor(width));
    const h = Math.max(1, Math.floor(height));
    const settings: CanvasRenderingContext2DSettings = { willReadFrequently: readBack };
    if (typeof OffscreenCanvas !== "undefined" && !(element && typeof document !== "undefined")) {
      const canvas = new OffscreenCanvas(w, h);
      return { canvas, ctx: canvas.getContext("2d", settings) };
    }
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    return { canvas, ctx: canvas.getContext("2d", settings) };
  };
}
