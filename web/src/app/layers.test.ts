/// <reference types="vite/client" />
import { describe, expect, it } from "vitest";

// Every source file's text, keyed by its path under src ("shell/status.ts"); the glob names this
// folder's own files "./name".
const sources = new Map(
  (
    Object.entries(
      import.meta.glob(["../**/*.ts", "../**/*.tsx"], { query: "?raw", import: "default", eager: true }),
    ) as [string, string][]
  ).map(([path, text]) => [path.startsWith("./") ? `app/${path.slice(2)}` : path.replace(/^\.\.\//, ""), text]),
);

// The paths under src that a file imports, without extension ("shell/status", "ipc").
function importsOf(path: string, text: string): string[] {
  const dir = path.split("/").slice(0, -1);
  return [...text.matchAll(/(?:from|import)\s+"(\.{1,2}\/[^"]+)"/g)].map((m) => {
    const parts = [...dir];
    for (const seg of m[1].split("/")) {
      if (seg === "..") parts.pop();
      else if (seg !== ".") parts.push(seg);
    }
    return parts.join("/").replace(/\.(tsx?|css)$/, "");
  });
}

const isTest = (path: string) => /\.test\.tsx?$/.test(path);
const folderOf = (path: string) => (path.includes("/") ? path.split("/")[0] : "");

describe("page layers", () => {
  it("sees the sources", () => {
    expect(sources.has("shell/status.ts")).toBe(true);
    expect(sources.has("app/startup.ts")).toBe(true);
  });

  it("keeps the shell a bottom layer: it reaches only the bridge and the texts", () => {
    const allowed = (target: string) => ["shell", "ipc", "texts"].includes(folderOf(target) || target);
    const wrong: string[] = [];
    for (const [path, text] of sources) {
      if (folderOf(path) !== "shell" || isTest(path)) continue;
      for (const target of importsOf(path, text)) if (!allowed(target)) wrong.push(`${path} -> ${target}`);
    }
    expect(wrong).toEqual([]);
  });

  it("lets only the page's entry import the composer", () => {
    const wrong: string[] = [];
    for (const [path, text] of sources) {
      if (folderOf(path) === "app" || path === "main.tsx") continue;
      if (importsOf(path, text).some((target) => folderOf(target) === "app")) wrong.push(path);
    }
    expect(wrong).toEqual([]);
  });
});
