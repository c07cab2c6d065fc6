// The two signatures a capture carries and the unsaved rule.
//
// A signature is the image's length, "#", an FNV-1a hash of the whole image text (eight hex
// digits), "|", then the JSON text of the marks it covers: every annotation for the save
// signature, the blur marks alone for the text signature. The hash tells apart two images whose
// data URLs happen to have the same length (a crop to the same size, an edit in place).
//
// Records written before the hash existed hold the short form "<length>|<marks>". Such a stored
// signature is read by `upgradeStoredSignature`: when it equals the short form of the capture as
// rebuilt, the capture is taken to be in that state and the stored value becomes the capture's
// current signature; otherwise it is kept as it was, and it differs from every current one.
import type { Annotation } from "../editor/annotations/types";
import type { CaptureItem } from "../capture/captureItem";

type Signed = Pick<CaptureItem, "image" | "annotations">;

// 32-bit FNV-1a over the UTF-16 code units (data URLs are ASCII, so this is over their bytes).
export function fnv1a(text: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return h >>> 0;
}

// Hashing a 4K capture's text takes milliseconds and the unsaved test runs on every render of
// the list, so the hashes of the last images seen are kept. Strings compare by identity first,
// so a hit on the same image text costs no pass over it. The list and its buffer of closed
// captures hold at most twenty captures.
const HASH_CACHE_SIZE = 24;
const hashCache: { image: string; hex: string }[] = [];

export function imageHash(image: string): string {
  for (let i = 0; i < hashCache.length; i++) {
    if (hashCache[i].image === image) {
      const hit = hashCache[i];
      if (i > 0) {
        hashCache.splice(i, 1);
        hashCache.unshift(hit);
      }
      return hit.hex;
    }
  }
  const hex = fnv1a(image).toString(16).padStart(8, "0");
  hashCache.unshift({ image, hex });
  if (hashCache.length > HASH_CACHE_SIZE) hashCache.length = HASH_CACHE_SIZE;
  return hex;
}

function blurMarks(annotations: readonly Annotation[]): Annotation[] {
  return annotations.filter((a) => a.type === "blur");
}

export function saveSignature(item: Signed): string {
  return `${item.image.length}#${imageHash(item.image)}|${JSON.stringify(item.annotations)}`;
}

export function ocrSignature(item: Signed): string {
  return `${item.image.length}#${imageHash(item.image)}|${JSON.stringify(blurMarks(item.annotations))}`;
}

// The short forms of records written before the hash.
export function legacySaveSignature(item: Signed): string {
  return `${item.image.length}|${JSON.stringify(item.annotations)}`;
}

export function legacyOcrSignature(item: Signed): string {
  return `${item.image.length}|${JSON.stringify(blurMarks(item.annotations))}`;
}

const LEGACY_FORM = /^\d+\|/;

export function isLegacySignature(sig: string): boolean {
  return LEGACY_FORM.test(sig);
}

// A stored signature as the program compares it now (see the head of this file).
export function upgradeStoredSignature(stored: string, legacy: string, current: string): string {
  return isLegacySignature(stored) && stored === legacy ? current : stored;
}

export function isUnsaved(item: CaptureItem): boolean {
  return !item.savedPath || item.savedSig !== saveSignature(item);
}

export function resetSignatureCacheForTesting(): void {
  hashCache.length = 0;
}
