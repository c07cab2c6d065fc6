// A small in-memory folder tree behind the core's file commands, for the saving and project
// tests: reservations are empty files, `save_image` replaces a file's content, and a write can be
// made to fail or to take its time.
import type { FakeBridge } from "../../../shell/testing/fakeBridge";

export interface FakeFiles {
  files: Map<string, string>;
  writes: { path: string; dataUrl: string }[];
  // Writes whose path or content contains this text fail with the given error.
  failWrite: { match: string; error: string } | null;
  writeDelayMs: number;
}

function stemAndExt(name: string): [string, string] {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export function installFakeFiles(bridge: FakeBridge): FakeFiles {
  const fs: FakeFiles = { files: new Map(), writes: [], failWrite: null, writeDelayMs: 0 };
  bridge.commands.set("unique_path", (a) => {
    const path = String(a.path);
    const cut = path.lastIndexOf("/");
    const [stem, ext] = stemAndExt(path.slice(cut + 1));
    for (let n = 1; n <= 9999; n++) {
      const candidate = n === 1 ? path : `${path.slice(0, cut + 1)}${stem}-${n}${ext}`;
      if (fs.files.has(candidate)) continue;
      if (a.reserve) fs.files.set(candidate, "");
      return candidate;
    }
    throw new Error("no hay un nombre libre para el archivo");
  });
  bridge.commands.set("next_indexed_path", (a) => {
    const folder = String(a.folder);
    const prefix = `${String(a.prefix)}-`;
    let n = 0;
    for (const p of fs.files.keys()) {
      if (!p.startsWith(`${folder}/${prefix}`)) continue;
      const m = /^\d+/.exec(p.slice(folder.length + 1 + prefix.length));
      if (m) n = Math.max(n, Number(m[0]));
    }
    const suffix = typeof a.suffix === "string" && a.suffix.trim() ? `-${a.suffix.trim()}` : "";
    for (n += 1; ; n++) {
      const candidate = `${folder}/${prefix}${String(n).padStart(3, "0")}${suffix}.png`;
      if (fs.files.has(candidate)) continue;
      if (a.reserve) fs.files.set(candidate, "");
      return candidate;
    }
  });
  bridge.commands.set("release_indexed_path", (a) => {
    if (fs.files.get(String(a.path)) === "") fs.files.delete(String(a.path));
    return null;
  });
  bridge.commands.set("save_image", async (a) => {
    const path = String(a.path);
    const dataUrl = String(a.dataUrl);
    if (fs.writeDelayMs) await sleep(fs.writeDelayMs);
    if (fs.failWrite && (path.includes(fs.failWrite.match) || dataUrl.includes(fs.failWrite.match))) {
      throw new Error(fs.failWrite.error);
    }
    fs.writes.push({ path, dataUrl });
    fs.files.set(path, dataUrl);
    return null;
  });
  bridge.commands.set("rename_file", (a) => {
    const from = String(a.from);
    const to = String(a.to);
    if (from === to) return to;
    if (fs.files.has(to)) throw new Error("exists");
    if (!fs.files.has(from)) throw new Error("No such file or directory (os error 2)");
    fs.files.set(to, fs.files.get(from)!);
    fs.files.delete(from);
    return to;
  });
  bridge.commands.set("backup_file", (a) => {
    const name = String(a.from).slice(String(a.from).lastIndexOf("/") + 1);
    const sub = typeof a.subfolder === "string" && a.subfolder.trim() ? `/${a.subfolder.trim()}` : "";
    const to = `${String(a.backupRoot)}${sub}/${name}`;
    if (!fs.files.has(String(a.from))) throw new Error("No such file or directory (os error 2)");
    fs.files.set(to, fs.files.get(String(a.from))!);
    return to;
  });
  return fs;
}
