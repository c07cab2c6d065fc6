// The stage's marks: drawn by the renderer the compositor uses, on a context whose transform maps
// image pixels, with the blur and spotlight results kept between frames.
import type { Context2D } from "../annotations";
import type { Annotation, ImageSize } from "../annotations/types";
import type { PixelData } from "../pixels";
import { RenderCache, renderMarks } from "../render";
import { canvasSurfaceFactory } from "../surface";

export interface MarksLayer {
  // `cached`: keep blur and spotlight results for the next frame (the still layer); a layer
  // drawn once per frame (the dragged mark) passes false.
  draw(ctx: Context2D, source: CanvasImageSource, size: ImageSize, marks: readonly Annotation[], cached: boolean): void;
}

// The image's own pixels, read once per decoded image and only when a blur needs them.
function pixelsOf(source: CanvasImageSource, size: ImageSize): PixelData | null {
  const s = canvasSurfaceFactory(true)(size.width, size.height);
  if (!s.ctx) return null;
  s.ctx.drawImage(source, 0, 0);
  const img = s.ctx.getImageData(0, 0, size.width, size.height);
  return { width: size.width, height: size.height, data: img.data };
}

const EMPTY: PixelData = { width: 0, height: 0, data: new Uint8ClampedArray(0) };

export function createMarksLayer(): MarksLayer {
  const cache = new RenderCache();
  const makeSurface = canvasSurfaceFactory(false);
  let pixels: { source: CanvasImageSource; data: PixelData } | null = null;
  const sourcePixels = (source: CanvasImageSource, size: ImageSize, marks: readonly Annotation[]): PixelData => {
    if (pixels?.source === source) return pixels.data;
    if (!marks.some((m) => m.type === "blur")) return EMPTY;
    const data = pixelsOf(source, size);
    if (!data) return EMPTY;
    pixels = { source, data };
    return data;
  };
  return {
    draw(ctx, source, size, marks, cached) {
      if (marks.length === 0) return;
      const data = sourcePixels(source, size, marks);
      renderMarks(ctx, data, marks, { image: size, stage: true, makeSurface, cache: cached ? cache : undefined });
    },
  };
}
