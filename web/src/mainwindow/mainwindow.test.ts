import { describe, expect, it, vi } from "vitest";
import { savedLine } from "./savedLine";
import { dataUrlSize, formatSize, sizeIndicator, totalSize } from "./sizes";
import { cacheKey, createThumbnailRenderer, fingerprint, halvingSteps, LruCache, resultSize, targetSize } from "./thumbnails";

const url = (b64: string) => `data:image/png;base64,${b64}`;

describe("size indicator", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "2 KB"],
    [1024 * 1024 - 1, "1024 KB"],
    [1572864, "1.5 MB"],
  ])("%i bytes read %s", (n, text) => expect(formatSize(n)).toBe(text));

  it("reads sizes off the base64 text, padding counted out", () => {
    expect(dataUrlSize(url("AAAA"))).toBe(3);
    expect(dataUrlSize(url("AAA="))).toBe(2);
    expect(dataUrlSize(url("AA=="))).toBe(1);
  });

  it("counts every distinct image once, undo and redo states included", () => {
    const a = url("A".repeat(4096)); // 3072 bytes
    const b = url("B".repeat(8192)); // 6144 bytes
    const items = [
      { id: "2", image: b, past: [{ image: a }], future: [] },
      { id: "1", image: a, past: [], future: [{ image: b }] },
    ];
    expect(totalSize(items)).toBe(3072 + 6144);
    const words = { singular: "captura", plural: "capturas" };
    expect(sizeIndicator(items, "2", words)).toBe("6 KB / 9 KB · 2 capturas");
    expect(sizeIndicator(items.slice(1), null, words)).toBe("9 KB · 1 captura"); // its redo state counts
    expect(sizeIndicator([], null, words)).toBe("");
  });
});

describe("saved-file line", () => {
  const base = { status: "", error: "", saved: null, active: null, savedWord: "Guardado en" };

  it("names the folder and file of the indicator when it is about the active capture", () => {
    const line = savedLine({
      ...base,
      status: "Renombrado a",
      saved: { path: "/home/u/Capturas/b.png", captureId: "c1" },
      active: { id: "c1", savedPath: "/home/u/Capturas/b.png" },
    });
    expect(line).toEqual({
      kind: "file", before: "", error: "", lead: "Renombrado a", folder: "Capturas", dir: "/home/u/Capturas",
      name: "b.png", ownFile: true, path: "/home/u/Capturas/b.png",
    });
  });

  it("splits paths at slashes only: a backslash belongs to the name", () => {
    const line = savedLine({ ...base, active: { id: "c1", savedPath: "/home/u/a\\b/c\\d.png" } });
    expect(line).toMatchObject({ folder: "a\\b", dir: "/home/u/a\\b", name: "c\\d.png" });
  });

  it("falls back to the capture's own saved path, with another status before it", () => {
    const line = savedLine({
      ...base,
      status: "Imagen pegada",
      saved: { path: "/x/other.png", captureId: "c9" },
      active: { id: "c1", savedPath: "/d/a.png" },
    });
    expect(line).toMatchObject({ kind: "file", before: "Imagen pegada", lead: "Guardado en", name: "a.png", ownFile: true });
  });

  it("lets an error replace the leading status, and shows text alone without a path", () => {
    expect(savedLine({ ...base, status: "x", error: "⚠", active: { id: "c1", savedPath: "/d/a.png" } })).toMatchObject({
      before: "",
      error: "⚠",
    });
    expect(savedLine({ ...base, status: "Atajos listos" })).toEqual({ kind: "text", error: "", text: "Atajos listos" });
    expect(savedLine({ ...base, status: "Atajos listos", error: "falló" })).toEqual({ kind: "text", error: "falló", text: "" });
  });
});

describe("capture-strip thumbnails", () => {
  it("sizes the target by the pixel ratio and never enlarges", () => {
    expect(targetSize(undefined)).toEqual({ width: 312, height: 52 });
    expect(targetSize(1.5)).toEqual({ width: 468, height: 78 });
    expect(resultSize(1920, 1080, 312, 52)).toEqual({ width: 92, height: 52 });
    expect(resultSize(100, 20, 312, 52)).toEqual({ width: 100, height: 20 });
    expect(resultSize(0, 50, 312, 52)).toEqual({ width: 1, height: 1 });
    expect(resultSize(10000, 1, 312, 52)).toEqual({ width: 312, height: 1 });
  });

  it("halves large images while both halves stay at least the result", () => {
    expect(halvingSteps(1920, 1080, 92, 52)).toEqual([
      { width: 960, height: 540 },
      { width: 480, height: 270 },
      { width: 240, height: 135 },
      { width: 120, height: 68 },
    ]);
    expect(halvingSteps(300, 200, 100, 60)).toEqual([]);
  });

  it("fingerprints by length and two hashes, sampling long texts", () => {
    expect(fingerprint("")).toBe(`0:${(2166136261).toString(36)}:${(16777619).toString(36)}`);
    expect(fingerprint("abc")).not.toBe(fingerprint("abd"));
    const long = "x".repeat(100000);
    expect(fingerprint(long).startsWith("100000:")).toBe(true);
    expect(fingerprint(long)).not.toBe(fingerprint(`${long.slice(0, -1)}y`));
    expect(cacheKey("abc", 312, 52)).toBe(`${fingerprint("abc")}|312x52`);
  });

  it("keeps the most recently used entries", () => {
    const c = new LruCache<number>(2);
    c.set("a", 1);
    c.set("b", 2);
    c.get("a");
    c.set("c", 3);
    expect([c.get("a"), c.get("b"), c.get("c")]).toEqual([1, undefined, 3]);
  });

  it("renders one at a time, joins a render in flight and keeps failures out of the cache", async () => {
    const order: string[] = [];
    let running = 0;
    const draw = vi.fn(async (image: string) => {
      running++;
      expect(running).toBe(1);
      await new Promise((r) => setTimeout(r, 5));
      order.push(image);
      running--;
      return image === "bad" ? null : `thumb:${image}`;
    });
    const r = createThumbnailRenderer(draw, () => 1);
    const [a1, a2, b, bad] = await Promise.all([r.render("a"), r.render("a"), r.render("b"), r.render("bad")]);
    expect([a1, a2, b, bad]).toEqual(["thumb:a", "thumb:a", "thumb:b", null]);
    expect(order).toEqual(["a", "b", "bad"]);
    expect(r.cached("a")).toBe("thumb:a");
    expect(r.cached("bad")).toBeUndefined();
    await r.render("a");
    expect(draw).toHaveBeenCalledTimes(3);
  });
});
