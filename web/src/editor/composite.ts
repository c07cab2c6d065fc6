// The one compositor: every image that leaves the program with its marks goes through here.
import type { Annotation } from "./annotations/types";
import { renderMarks, surfaceSource } from "./render";
import { decodedCache } from "./encode/cache";
import { encodeSurfacePng } from "./encode/png";
import { canvasSurfaceFactory, loadedImage, NO_CONTEXT_ERROR, type LoadedImage, type Surface, type SurfaceFactory } from "./surface";

export { NO_CONTEXT_ERROR } from "./surface";

export type { LoadedImage } from "./surface";

// What the compositor needs of the web view; tests replace parts of it.
export interface CompositeEnv {
  // The picture's own surface (encoded at the end) and the helper surfaces of the marks.
  makePicture: SurfaceFactory;
  makeSurface: SurfaceFactory;
  loadImage(dataUrl: string): Promise<LoadedImage>;
  encodePng(surface: Surface): Promise<string>;
}

// The same capture composited again (saved, then copied, then sent) is decoded once.
const decoded = decodedCache<LoadedImage>();

function loadImage(dataUrl: string): Promise<LoadedImage> {
  return decoded.get(dataUrl, loadedImage);
}

const defaultEnv: CompositeEnv = {
  makePicture: canvasSurfaceFactory(true, true),
  makeSurface: canvasSurfaceFactory(true),
  loadImage,
  // The core's encoder inside the application; the canvas's own only where there is no bridge.
  encodePng: encodeSurfacePng,
};

// Draws the marks onto the image and answers a new PNG data URL; an empty list answers the input
// unchanged. Fails rather than answer an image whose blur areas are not applied.
export async function composite(
  image: string,
  annotations: readonly Annotation[],
  env: Partial<CompositeEnv> = {},
): Promise<string> {
  if (annotations.length === 0) return image;
  // A test that replaces the surfaces replaces both.
  const e: CompositeEnv = { ...defaultEnv, ...(env.makeSurface ? { makePicture: env.makeSurface } : {}), ...env };
  const loaded = await e.loadImage(image);
  const size = { width: loaded.width, height: loaded.height };
  const surface = e.makePicture(size.width, size.height);
  const ctx = surface.ctx;
  if (!ctx) throw new Error(NO_CONTEXT_ERROR);
  ctx.drawImage(loaded.image, 0, 0);
  renderMarks(ctx, surfaceSource(ctx, size), annotations, { image: size, stage: false, makeSurface: e.makeSurface });
  return e.encodePng(surface);
}
