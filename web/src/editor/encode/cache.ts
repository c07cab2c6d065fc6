// Decoded capture images kept for the next composite: saving, copying and sending the same
// capture again skip decoding its data URL (about a quarter of a second at 4K). A 4K picture
// holds 33 MB once decoded, so only the last few are kept.
export const DECODED_KEEP = 2;

export interface DecodedCache<T> {
  get(key: string, load: (key: string) => Promise<T>): Promise<T>;
  readonly size: number;
}

export function decodedCache<T>(keep = DECODED_KEEP): DecodedCache<T> {
  // Most recent last. Keys are compared with ===: the same capture comes back as the same
  // string, which compares at once; different captures almost always differ in length.
  let entries: { key: string; value: Promise<T> }[] = [];
  return {
    get(key, load) {
      const i = entries.findIndex((e) => e.key === key);
      if (i >= 0) {
        const [hit] = entries.splice(i, 1);
        entries.push(hit);
        return hit.value;
      }
      const value = load(key);
      const entry = { key, value };
      entries.push(entry);
      if (entries.length > keep) entries = entries.slice(entries.length - keep);
      // A failed decode is not kept: the next call tries again.
      value.catch(() => {
        entries = entries.filter((e) => e !== entry);
      });
      return value;
    },
    get size() {
      return entries.length;
    },
  };
}
