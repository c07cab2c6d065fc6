import { describe, expect, it } from "vitest";
import type { CaptureItem } from "../capture/captureItem";
import { captureFromMeta, captureMetaText, readHistoryEntries } from "./captureMeta";
import { saveSignature } from "./signature";
import { ARROW, BLUR, capture, PNG_A } from "./testing";

describe("captureMetaText", () => {
  it.each<[string, Partial<CaptureItem>, string]>([
    [
      "a capture taken with no project, never saved, no text",
      { projectId: null, source: "firefox", scale: 1.25 },
      '{"v":1,"id":"akx1-0","createdAt":1700000000000,"annotations":[],"projectId":null,"source":"firefox","scale":1.25,"ocr":{"text":"","ai":""}}',
    ],
    [
      "an opened file: no project known, no source, no scale",
      {},
      '{"v":1,"id":"akx1-0","createdAt":1700000000000,"annotations":[],"ocr":{"text":"","ai":""}}',
    ],
    [
      "every member, in the fixed order",
      {
        annotations: [ARROW],
        savedPath: "/home/u/Imágenes/a.png",
        savedSig: "27#00000000|[]",
        projectId: "p1",
        source: "code",
        scale: 2,
        ocr: { text: "hola", textError: "x", ai: "desc", aiError: "y", loading: "native", prompt: "", textSig: "t", aiSig: "a" },
      },
      '{"v":1,"id":"akx1-0","createdAt":1700000000000,"annotations":[{"id":"m1","type":"arrow","x1":1,"y1":2,"x2":30.5,"y2":40,"color":"#ff0000","width":4}],' +
        '"savedPath":"/home/u/Imágenes/a.png","savedSig":"27#00000000|[]","projectId":"p1","source":"code","scale":2,' +
        '"ocr":{"prompt":"","text":"hola","ai":"desc","textSig":"t","aiSig":"a"}}',
    ],
    [
      "empty source and saved path, a zero scale: left out",
      { source: "", savedPath: "", savedSig: "", scale: 0 },
      '{"v":1,"id":"akx1-0","createdAt":1700000000000,"annotations":[],"ocr":{"text":"","ai":""}}',
    ],
  ])("%s", (_, part, want) => {
    expect(captureMetaText(capture(part))).toBe(want);
  });

  it("gives the same text for the same state however the item was built", () => {
    const a = capture({ source: "x", projectId: null, annotations: [BLUR] });
    const b: CaptureItem = { ...capture(), annotations: [{ ...BLUR }], projectId: null, source: "x" };
    expect(captureMetaText(b)).toBe(captureMetaText(a));
  });
});

describe("captureFromMeta", () => {
  it("round trips: the rebuilt capture gives the same text and keeps its saved state", () => {
    const c = capture({
      annotations: [ARROW, BLUR],
      savedPath: "/tmp/a.png",
      projectId: null,
      source: "gimp",
      scale: 1.5,
      ocr: { text: "t", textError: "", ai: "", aiError: "", loading: "" },
    });
    c.savedSig = saveSignature(c);
    const text = captureMetaText(c);
    const back = captureFromMeta(text, c.image)!;
    expect(captureMetaText(back)).toBe(text);
    expect(back.savedSig).toBe(saveSignature(back));
    expect(back).toMatchObject({ past: [], future: [], flowRuns: [], ocr: { textError: "", aiError: "", loading: "" } });
  });

  it.each([
    ["version 2", '{"v":2,"id":"a","annotations":[]}', PNG_A],
    ["version as text", '{"v":"1","id":"a","annotations":[]}', PNG_A],
    ["no id", '{"v":1,"annotations":[]}', PNG_A],
    ["id not text", '{"v":1,"id":5,"annotations":[]}', PNG_A],
    ["annotations not a list", '{"v":1,"id":"a","annotations":{}}', PNG_A],
    ["not JSON", '{"v":1,', PNG_A],
    ["not an object", "[1]", PNG_A],
    ["image not a data URL", '{"v":1,"id":"a","annotations":[]}', "file:///tmp/a.png"],
  ])("gives nothing for %s", (_, meta, image) => {
    expect(captureFromMeta(meta, image)).toBeNull();
  });

  it("keeps a stored null project, drops empty texts, ignores members it does not know", () => {
    const c = captureFromMeta(
      '{"v":1,"id":"a","annotations":[],"savedPath":"","savedSig":"","projectId":null,"source":"","thumb":"data:x","ocr":{}}',
      PNG_A,
      () => 42,
    )!;
    expect(c.projectId).toBeNull();
    expect("savedPath" in c || "savedSig" in c || "source" in c || "scale" in c).toBe(false);
    expect(c.createdAt).toBe(42);
    expect(c.ocr).toEqual({ text: "", textError: "", ai: "", aiError: "", loading: "" });
  });
});

describe("readHistoryEntries", () => {
  const rec = (o: Record<string, unknown>) => JSON.stringify({ v: 1, annotations: [], ...o });
  it("reads the dialog's entries newest first; times equal keep the listing's order", () => {
    const texts = [
      rec({ id: "a1", createdAt: 10, thumb: "data:image/jpeg;base64,x", source: "app", ocr: { text: "uno", ai: "dos" } }),
      rec({ id: "a2" }),
      "not json",
      JSON.stringify({ v: 2, id: "a3", createdAt: 99 }),
      rec({ id: "a4", createdAt: 30, savedPath: "/x/y.png", ocr: { text: "", ai: "solo" } }),
      rec({ id: "a5", createdAt: 10, thumb: 7 }),
      42,
    ];
    const entries = readHistoryEntries(texts);
    expect(entries.map((e) => e.id)).toEqual(["a4", "a1", "a5", "a2"]);
    expect(entries[1]).toEqual({ id: "a1", createdAt: 10, thumb: "data:image/jpeg;base64,x", source: "app", text: "uno\ndos", meta: texts[0] });
    expect(entries[0]).toMatchObject({ text: "solo", savedPath: "/x/y.png", thumb: "" });
    expect(entries[3]).toMatchObject({ createdAt: 0, text: "" });
  });
});
