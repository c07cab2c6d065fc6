// The stage's decoded image: one bitmap per image text, decoded off the drawing path so every
// frame draws from memory instead of decoding the data URL again.
import { useEffect, useState } from "react";

export interface Decoded {
  readonly src: string;
  readonly bitmap: ImageBitmap | HTMLImageElement;
  readonly width: number;
  readonly height: number;
}

async function decode(src: string): Promise<Decoded> {
  const img = new Image();
  img.decoding = "async";
  img.src = src;
  await img.decode();
  const width = img.naturalWidth;
  const height = img.naturalHeight;
  if (typeof createImageBitmap === "function") {
    try {
      return { src, bitmap: await createImageBitmap(img), width, height };
    } catch {
      // The element itself still draws.
    }
  }
  return { src, bitmap: img, width, height };
}

export function useDecodedImage(src: string): Decoded | null {
  const [decoded, setDecoded] = useState<Decoded | null>(null);
  useEffect(() => {
    let live = true;
    decode(src).then(
      (d) => {
        if (live) setDecoded(d);
        else if ("close" in d.bitmap) d.bitmap.close();
      },
      (e) => console.error("stage image", e),
    );
    return () => {
      live = false;
    };
  }, [src]);
  useEffect(() => {
    const held = decoded;
    return () => {
      if (held && "close" in held.bitmap) held.bitmap.close();
    };
  }, [decoded]);
  return decoded && decoded.src === src ? decoded : null;
}
