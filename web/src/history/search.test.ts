import { describe, expect, it } from "vitest";
import type { HistoryEntry } from "./captureMeta";
import { fileNameOf, filterHistoryEntries, foldForSearch } from "./search";

const entry = (id: string, part: Partial<HistoryEntry>): HistoryEntry => ({
  id,
  createdAt: 0,
  thumb: "",
  text: "",
  meta: "{}",
  ...part,
});

const entries = [
  entry("e1", { text: "Café con leche\nUna taza", source: "Firefox" }),
  entry("e2", { text: "Factura ÑANDÚ", savedPath: "/home/ana/Documentos/recibo-marzo.png" }),
  entry("e3", { source: "Código", savedPath: "C:\\Users\\ana\\captura.png" }),
];

describe("foldForSearch", () => {
  it.each([
    ["Café", "cafe"],
    ["ÑANDÚ", "nandu"],
    ["Ångström", "angstrom"],
    ["e\u0301", "e"],
  ])("%s → %s", (text, want) => {
    expect(foldForSearch(text)).toBe(want);
  });
});

describe("filterHistoryEntries", () => {
  it.each<[string, string, string[]]>([
    ["no accents finds accents", "cafe", ["e1"]],
    ["case and accents ignored both ways", "ÑaNdu", ["e2"]],
    ["two words both needed", "cafe taza", ["e1"]],
    ["two words, one missing", "cafe factura", []],
    ["only spaces shows everything", "   ", ["e1", "e2", "e3"]],
    ["empty shows everything", "", ["e1", "e2", "e3"]],
    ["the source", "codigo", ["e3"]],
    ["the saved file's name", "recibo", ["e2"]],
    ["not its folders", "documentos", []],
    ["a Windows-style path's name", "captura.png", ["e3"]],
    ["not a Windows-style path's folders", "users", []],
  ])("%s", (_, query, ids) => {
    expect(filterHistoryEntries(entries, query).map((e) => e.id)).toEqual(ids);
  });

  it("file names split at either separator", () => {
    expect(fileNameOf("/a/b\\c.png")).toBe("c.png");
    expect(fileNameOf(undefined)).toBe("");
  });
});
