// Decoded images shared by the Canvas previews (the stage and every page picture). An image that
// some preview still holds stays; of the others, the least recently asked for leave first once
// more than `keep` are held. A preview is told when an image it holds is ready, also when another
// preview started its decoding.

export interface Decoding<I> {
  img: I;
  ready: Promise<void>;
}

export interface DecodedCache<I> {
  // Holds `srcs` for a preview; `onReady` runs (until released) as each one that was not yet
  // decoded becomes ready. Answers the release.
  hold(srcs: readonly string[], onReady: () => void): () => void;
  // The held image for `src`, ready or not.
  get(src: string): I | undefined;
  size(): number;
}

export function createDecodedCache<I>(keep: number, decode: (src: string) => Decoding<I>, isReady: (img: I) => boolean): DecodedCache<I> {
  const entries = new Map<string, Decoding<I>>(); // least recently asked for first
  const holders = new Map<string, number>();

  const trim = () => {
    for (const src of entries.keys()) {
      if (entries.size <= keep) break;
      if (!holders.get(src)) entries.delete(src);
    }
  };

  return {
    hold(srcs, onReady) {
      let live = true;
      const wanted = [...new Set(srcs)];
      for (const src of wanted) {
        holders.set(src, (holders.get(src) ?? 0) + 1);
        let entry = entries.get(src);
        if (entry) entries.delete(src);
        else {
          const started = decode(src);
          started.ready.catch(() => {
            if (entries.get(src) === started) entries.delete(src);
          });
          entry = started;
        }
        entries.set(src, entry);
        if (!isReady(entry.img))
          entry.ready.then(
            () => live && onReady(),
            () => undefined,
          );
      }
      trim();
      return () => {
        if (!live) return;
        live = false;
        for (const src of wanted) {
          const n = (holders.get(src) ?? 1) - 1;
          if (n > 0) holders.set(src, n);
          else holders.delete(src);
        }
        trim();
      };
    },
    get: (src) => entries.get(src)?.img,
    size: () => entries.size,
  };
}
