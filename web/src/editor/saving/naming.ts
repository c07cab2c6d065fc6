// File names and folders of saved captures: the source slug, the time-stamped name, the parts of
// a path, and which project a path or a capture belongs to. Paths are Linux paths: they split at
// "/" only, and folders compare as exact texts (two names that differ in letter case are two
// folders here).
import type { Project } from "../../shell/settings";

// Unicode NFD without combining accents, lower case, runs of anything but a-z and 0-9 as one
// "-", no "-" at either end, then the first 40 characters (the cut comes last, so a slug may end
// in "-").
export function slugOf(text: string): string {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 40);
}

// The slug put into file names: empty when names carry no source or the source is unknown.
export function sourceSlug(source: string | undefined | null, nameWithSource: boolean): string {
  return nameWithSource && source ? slugOf(source) : "";
}

export const PROJECT_SLUG_FALLBACK = "proyecto";

export function projectSlug(name: string): string {
  return slugOf(name) || PROJECT_SLUG_FALLBACK;
}

// A prefix not used by any of the projects: the slug, else the slug with "-2", "-3", ...
export function uniquePrefix(slug: string, projects: readonly Pick<Project, "prefix">[]): string {
  const taken = new Set(projects.map((p) => p.prefix));
  if (!taken.has(slug)) return slug;
  for (let n = 2; ; n++) if (!taken.has(`${slug}-${n}`)) return `${slug}-${n}`;
}

const two = (n: number) => String(n).padStart(2, "0");

// base-YYYYMMDD-HHMMSS.png in local time; an empty base takes the fallback ("captura"/"capture").
export function captureFileName(base: string, when: Date, fallback: string): string {
  const b = base.trim() || fallback;
  const date = `${when.getFullYear()}${two(when.getMonth() + 1)}${two(when.getDate())}`;
  const time = `${two(when.getHours())}${two(when.getMinutes())}${two(when.getSeconds())}`;
  return `${b}-${date}-${time}.png`;
}

export function joinPath(dir: string, name: string): string {
  return dir.endsWith("/") ? dir + name : `${dir}/${name}`;
}

// The folder that holds the file ("" for a bare name) and the file's own name.
export function splitPath(path: string): { dir: string; name: string } {
  const cut = path.lastIndexOf("/");
  return cut < 0 ? { dir: "", name: path } : { dir: cut === 0 ? "/" : path.slice(0, cut), name: path.slice(cut + 1) };
}

export function fileNameOf(path: string): string {
  return splitPath(path).name;
}

export function folderOf(path: string): string {
  return splitPath(path).dir;
}

// A name split at its last dot into stem and extension; a dot that is the first character
// starts no extension (".png" is all stem).
export function splitName(name: string): { stem: string; ext: string } {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? { stem: name.slice(0, dot), ext: name.slice(dot) } : { stem: name, ext: "" };
}

function trimSlashes(folder: string): string {
  const t = folder.replace(/\/+$/, "");
  return t === "" && folder.startsWith("/") ? "/" : t;
}

export function sameFolder(a: string, b: string): boolean {
  return trimSlashes(a) === trimSlashes(b);
}

// The project whose folder holds the file.
export function projectOfPath(path: string, projects: readonly Project[]): Project | undefined {
  const dir = folderOf(path);
  return projects.find((p) => typeof p.folder === "string" && sameFolder(p.folder, dir));
}

// The project a capture saves into: its own `projectId` when that project still exists; a
// capture without the field at all (reopened from the files saved last time) belongs to the
// project whose folder holds its file.
export function projectOfCapture(
  item: { projectId?: string | null; savedPath?: string },
  projects: readonly Project[],
): Project | undefined {
  if (!("projectId" in item) || item.projectId === undefined) {
    return item.savedPath ? projectOfPath(item.savedPath, projects) : undefined;
  }
  return item.projectId === null ? undefined : projects.find((p) => p.id === item.projectId);
}
