import type { CaptureItem } from "../capture/captureItem";
import { emptyOcr } from "../capture/captureItem";
import { addCapture, captureListState, resetCaptureListForTesting, updateCapture } from "../capture/captureList";
import { resetCaptureHooksForTesting } from "../capture/captureHooks";
import { undo } from "../input/undo";
import { installFakeBridge } from "../shell/testing/fakeBridge";
import { resetShellStatusForTesting, shellStatus } from "../shell/status";
import type { Annotation } from "./annotations/types";
import { cropCapture, keepAddedMarks } from "./crop";

// A PNG data URL whose header says width × height (enough of the file for its size).
function pngOf(width: number, height: number, tag = 0): string {
  const bytes = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52];
  const u32 = (v: number) => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];
  bytes.push(...u32(width), ...u32(height), 8, 6, 0, 0, 0, tag, 0, 0, 0);
  return `data:image/png;base64,${btoa(String.fromCharCode(...bytes))}`;
}

const rect = (id: string, x: number, y: number): Annotation => ({ id, type: "rect", x, y, w: 20, h: 20, color: "#000000", width: 2 });

describe("marks added while a crop runs", () => {
  it("move by (−x, −y) and go when wholly outside the new image", () => {
    const kept = keepAddedMarks([rect("in", 120, 60), rect("edge", 85, 45), rect("left", 70, 60), rect("right", 400, 60)], 100, 50, { width: 200, height: 100 });
    expect(kept.map((a) => [a.id, (a as { x: number }).x, (a as { y: number }).y])).toEqual([
      ["in", 20, 10],
      ["edge", -15, -5],
    ]);
  });
});

describe("crop capture", () => {
  let fake: ReturnType<typeof installFakeBridge>;
  let id: string;
  const before = pngOf(400, 300, 1);
  const after = pngOf(200, 100, 2);

  beforeEach(() => {
    resetCaptureListForTesting();
    resetCaptureHooksForTesting();
    resetShellStatusForTesting();
    fake = installFakeBridge();
    id = addCapture(before, null, null, "paste");
    updateCapture(id, (c) => ({
      ...c,
      annotations: [rect("drawn", 10, 10)],
      ocr: { ...emptyOcr(), text: "hello", textError: "e", ai: "desc", aiError: "x", prompt: "p" },
    }));
  });

  const item = (): CaptureItem => captureListState().items.find((c) => c.id === id)!;

  it("burns the marks in, cuts the rounded rectangle, clears the recognised text and can be undone", async () => {
    const composited: unknown[] = [];
    fake.commands.set("crop_image", (args) => {
      expect(args).toEqual({ dataUrl: "FLAT", x: 100, y: 50, width: 200, height: 100 });
      // A mark drawn while the crop runs stays, moved to the new origin.
      updateCapture(id, (c) => ({ ...c, annotations: [...c.annotations, rect("late", 150, 70), rect("gone", 0, 0)] }));
      return after;
    });
    const start = item();
    const ok = await cropCapture(start, { x: 99.6, y: 50.4, w: 200.2, h: 99.5 }, {
      composite: async (c) => {
        composited.push(c.annotations.map((a) => a.id));
        return "FLAT";
      },
    });
    expect(ok).toBe(true);
    expect(composited).toEqual([["drawn"]]);
    const c = item();
    expect(c.image).toBe(after);
    expect(c.annotations.map((a) => [a.id, (a as { x: number }).x])).toEqual([["late", 50]]);
    expect(c.ocr).toMatchObject({ text: "", textError: "", ai: "", aiError: "", prompt: "p" });
    expect(shellStatus().status).toBe("Cropped");
    const back = undo(c);
    expect(back.image).toBe(before);
    expect(back.annotations.map((a) => a.id)).toEqual(["drawn", "late", "gone"]);
  });

  it("leaves the capture unchanged and shows the error when the crop fails", async () => {
    fake.commands.set("crop_image", () => {
      throw new Error("data URL PNG inválida");
    });
    const start = item();
    expect(await cropCapture(start, { x: 0, y: 0, w: 10, h: 10 }, { composite: async () => "FLAT" })).toBe(false);
    expect(item()).toBe(start);
    expect(shellStatus().error).toBe("data URL PNG inválida");
  });

  it("a failed composite cuts nothing", async () => {
    const start = item();
    expect(
      await cropCapture(start, { x: 0, y: 0, w: 10, h: 10 }, {
        composite: async () => {
          throw new Error("composite: no 2D canvas context — refusing to output an unredacted image");
        },
      }),
    ).toBe(false);
    expect(fake.names("cmd")).not.toContain("crop_image");
    expect(item()).toBe(start);
    expect(shellStatus().error).toMatch(/^composite: no 2D canvas context/);
  });
});
