// The size indicator of the status bar: PNG sizes read off the data URLs' base64 text.
export function dataUrlSize(url: string): number {
  const comma = url.indexOf(",");
  const b64 = comma >= 0 ? url.slice(comma + 1) : url;
  let n = Math.floor((b64.length * 3) / 4);
  if (b64.endsWith("==")) n -= 2;
  else if (b64.endsWith("=")) n -= 1;
  return Math.max(0, n);
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

interface Sized {
  id: string;
  image: string;
  past: readonly { image: string }[];
  future: readonly { image: string }[];
}

// Every distinct image of the list once, undo and redo states included.
export function totalSize(items: readonly Sized[]): number {
  const seen = new Set<string>();
  let total = 0;
  for (const c of items) {
    for (const img of [c.image, ...c.past.map((s) => s.image), ...c.future.map((s) => s.image)]) {
      if (seen.has(img)) continue;
      seen.add(img);
      total += dataUrlSize(img);
    }
  }
  return total;
}

// "1.2 MB / 3.4 MB · 3 capturas"; empty while the list is empty.
export function sizeIndicator(
  items: readonly Sized[],
  activeId: string | null,
  words: { singular: string; plural: string },
): string {
  if (items.length === 0) return "";
  const active = items.find((c) => c.id === activeId);
  const head = active ? `${formatSize(dataUrlSize(active.image))} / ` : "";
  const word = items.length === 1 ? words.singular : words.plural;
  return `${head}${formatSize(totalSize(items))} · ${items.length} ${word}`;
}
