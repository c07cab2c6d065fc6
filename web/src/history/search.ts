// The history dialog's search: every word of the query must occur in an entry's texts, its
// application or its file name, ignoring case and accents.
import type { HistoryEntry } from "./captureMeta";

const MARKS = /\p{M}/gu;

export function foldForSearch(text: string): string {
  return text.normalize("NFD").replace(MARKS, "").toLowerCase();
}

export function searchWords(query: string): string[] {
  return foldForSearch(query)
    .split(/\s+/)
    .filter((w) => w !== "");
}

// The last piece of a path, split at either separator.
export function fileNameOf(path: string | undefined): string {
  if (!path) return "";
  const pieces = path.split(/[/\\]/);
  return pieces[pieces.length - 1];
}

export function filterHistoryEntries(entries: readonly HistoryEntry[], query: string): HistoryEntry[] {
  const words = searchWords(query);
  if (words.length === 0) return [...entries];
  return entries.filter((e) => {
    const haystack = foldForSearch(`${e.text}\n${e.source ?? ""}\n${fileNameOf(e.savedPath)}`);
    return words.every((w) => haystack.includes(w));
  });
}
