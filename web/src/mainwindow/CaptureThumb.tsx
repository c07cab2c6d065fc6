// One capture's thumbnail in the capture strip: a small rendering of the image (made once per
// image and size, see thumbnails.ts), an empty placeholder with the same name until it is ready.
import { useEffect, useState } from "react";
import { thumbnailRenderer } from "./thumbnails";

export function CaptureThumb({ image, alt }: { image: string; alt: string }) {
  const [thumb, setThumb] = useState<string | null>(() => thumbnailRenderer.cached(image) ?? null);
  useEffect(() => {
    let live = true;
    const hit = thumbnailRenderer.cached(image);
    if (hit) {
      setThumb(hit);
      return;
    }
    setThumb(null);
    void thumbnailRenderer.render(image).then((url) => {
      if (live && url) setThumb(url);
    });
    return () => {
      live = false;
    };
  }, [image]);
  if (!thumb) return <span className="capture-thumb-placeholder" role="img" aria-label={alt} />;
  return <img src={thumb} alt={alt} draggable={false} />;
}
