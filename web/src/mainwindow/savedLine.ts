// The saved-file line of the status bar, worked out from the status line and the active capture.
export interface SavedLineInput {
  status: string;
  error: string;
  saved: { path: string; captureId: string | null } | null;
  active: { id: string; savedPath?: string } | null;
  savedWord: string; // app.statusSaved, the lead word when the status is not about this file
}

export type SavedLine =
  | { kind: "file"; before: string; error: string; lead: string; folder: string; dir: string; name: string; ownFile: boolean; path: string }
  | { kind: "text"; error: string; text: string };

// Linux paths: "/" is the only separator (a backslash is part of a name).
function splitPath(path: string): { dir: string; folder: string; name: string } {
  const cut = path.lastIndexOf("/");
  const dir = cut >= 0 ? path.slice(0, cut) : "";
  const name = cut >= 0 ? path.slice(cut + 1) : path;
  const dcut = dir.lastIndexOf("/");
  return { dir, folder: dcut >= 0 ? dir.slice(dcut + 1) : dir, name };
}

export function savedLine(i: SavedLineInput): SavedLine {
  const counts = !!i.saved && !!i.active && i.saved.captureId === i.active.id;
  const path = counts ? i.saved!.path : (i.active?.savedPath ?? null);
  if (!path) return { kind: "text", error: i.error, text: i.error ? "" : i.status };
  const lead = counts && i.status ? i.status : i.savedWord;
  // A status about something else stands before the line; an error takes its place.
  const before = i.error ? "" : counts ? "" : i.status;
  const { dir, folder, name } = splitPath(path);
  return { kind: "file", before, error: i.error, lead, folder, dir, name, ownFile: path === i.active?.savedPath, path };
}
