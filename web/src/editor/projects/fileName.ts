// The name checks of the file-name field: what the user typed becomes a file stem, or is refused.
import { splitName, splitPath } from "../saving/naming";

// Characters that cannot stand in a file name on the systems files travel to, and control
// characters; then white space at both ends and trailing dots and spaces.
export function cleanStem(text: string): string {
  return text
    .replace(/[\\/:*?"<>|\u0000-\u001f]/g, "")
    .trim()
    .replace(/[. ]+$/, "");
}

// Device names that Windows refuses as a file name (also with an extension), in any letter case.
const RESERVED = /^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³])$/i;

// The reserved part of a cleaned stem ("Lpt1" of "Lpt1.notes"), or null.
export function reservedPart(stem: string): string | null {
  const dot = stem.indexOf(".");
  const part = (dot < 0 ? stem : stem.slice(0, dot)).trim();
  return RESERVED.test(part) ? part : null;
}

export interface EditedName {
  folder: string;
  stem: string;
  ext: string;
}

// The parts the field shows: only the stem is edited, the extension is kept.
export function editedName(path: string): EditedName {
  const { dir, name } = splitPath(path);
  const { stem, ext } = splitName(name);
  return { folder: dir, stem, ext };
}

export type Commit =
  | { kind: "nothing" } // empty after cleaning, or unchanged: editing ends, no rename
  | { kind: "reserved"; name: string } // editing goes on with the error
  | { kind: "rename"; to: string };

export function commitName(path: string, typed: string): Commit {
  const cleaned = cleanStem(typed);
  if (cleaned === "") return { kind: "nothing" };
  const reserved = reservedPart(cleaned);
  if (reserved !== null) return { kind: "reserved", name: reserved };
  const { folder, stem, ext } = editedName(path);
  if (cleaned === stem) return { kind: "nothing" };
  const dir = folder === "" ? "" : folder.endsWith("/") ? folder : `${folder}/`;
  return { kind: "rename", to: `${dir}${cleaned}${ext}` };
}
