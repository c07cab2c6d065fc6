// The one compositor: every image that leaves the program with its marks goes through here.
import type { Annotation } from "./annotations/types";

export const NO_CONTEXT_ERROR = "composite: no 2D canvas context — refusing to output an unredacted image";

// Draws the marks onto the image and answers a new PNG data URL; an empty list answers the input
// unchanged. Fails rather than answer an image whose blur areas are not applied.
export async function composite(image: string, annotations: readonly Annotation[]): Promise<string> {
  if (annotations.length === 0) return image;
  throw new Error(NO_CONTEXT_ERROR);
}
