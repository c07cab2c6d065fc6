// Drawing surfaces for the compositor and the stage's cached layers. A surface whose 2D context
// cannot be had comes back with a null context; the caller decides whether that is a failure.
import type { Context2D } from "./annotations/kind";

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
