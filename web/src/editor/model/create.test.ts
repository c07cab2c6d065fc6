import type { Annotation } from "../annotations/types";
import { createMark, finishMark, type CreateContext } from "./create";
import { DEFAULT_TOOL_OPTIONS, editorToolOf, toolOptionsFromSettings } from "./options";

const ctx: CreateContext = { image: { width: 1920, height: 1080 }, options: DEFAULT_TOOL_OPTIONS, marks: [], scale: 1.5 };
const none = { shift: false, alt: false };
const shift = { shift: true, alt: false };
const alt = { shift: false, alt: true };
const at = (x: number, y: number) => ({ x, y });

describe("measure tool", () => {
  it("a 100 × 20 drag is a distance (20 ≤ 25), 100 × 30 a box", () => {
    expect(createMark("measure", at(100, 100), at(200, 120), none, ctx)).toMatchObject({ type: "measureLine", x2: 200, y2: 120 });
    expect(createMark("measure", at(100, 100), at(200, 130), none, ctx)).toMatchObject({ type: "measureBox", x: 100, y: 100, w: 100, h: 30 });
  });

  it("Shift snaps to the nearer axis", () => {
    expect(createMark("measure", at(100, 100), at(200, 120), shift, ctx)).toMatchObject({ type: "measureLine", x1: 100, y1: 100, x2: 200, y2: 100 });
    expect(createMark("measure", at(100, 100), at(130, 200), shift, ctx)).toMatchObject({ type: "measureLine", x2: 100, y2: 200 });
  });

  it("Alt measures a diagonal distance", () => {
    expect(createMark("measure", at(0, 0), at(100, 100), alt, ctx)).toMatchObject({ type: "measureLine", x2: 100, y2: 100 });
  });

  it("takes the colour, measure sizes, unit and the capture's scale (1 when not positive)", () => {
    const opts = { ...DEFAULT_TOOL_OPTIONS, measureUnit: "pt" as const, color: "#34c759" };
    expect(createMark("measure", at(0, 0), at(100, 0), none, { ...ctx, options: opts })).toMatchObject({
      color: "#34c759",
      width: 3,
      size: 27,
      unit: "pt",
      scale: 1.5,
    });
    expect(createMark("measure", at(0, 0), at(100, 0), none, { ...ctx, scale: 0 })).toMatchObject({ scale: 1 });
  });
});

describe("minimum sizes at release", () => {
  it.each<[string, [number, number], [number, number], boolean]>([
    ["line", [0, 0], [7, 0], false],
    ["line", [0, 0], [8, 0], true],
    ["arrow", [0, 0], [5, 6], false],
    ["rect", [0, 0], [12, 11], false],
    ["rect", [0, 0], [12, 12], true],
    ["blur", [50, 50], [38, 38], true],
    ["spotlight", [0, 0], [100, 5], false],
    ["measure", [0, 0], [7, 0], false],
    ["measure", [0, 0], [100, 11], true],
    ["measure", [0, 0], [20, 11], false],
  ])("%s from %j to %j kept: %s", (tool, a, b, kept) => {
    const mark = createMark(tool as never, at(...a), at(...b), none, ctx);
    expect(finishMark(mark) !== null).toBe(kept);
  });
});

describe("tool defaults", () => {
  it("boxes are normalised and clamped to the image", () => {
    expect(createMark("rect", at(300, 200), at(-50, 5000), none, ctx)).toMatchObject({ x: 0, y: 200, w: 300, h: 880, width: 10 });
  });

  it("blur takes mode, strength, border and colour; spotlight shape and dim, no colour", () => {
    const o = { ...DEFAULT_TOOL_OPTIONS, blurMode: "blur" as const, blurStrength: 4, blurBorder: true, spotlightShape: "ellipse" as const, spotlightDim: 0.3 };
    expect(createMark("blur", at(0, 0), at(40, 40), none, { ...ctx, options: o })).toMatchObject({ mode: "blur", strength: 4, border: true, color: "#ff3b30" });
    const spot = createMark("spotlight", at(0, 0), at(40, 40), none, { ...ctx, options: o }) as Annotation;
    expect(spot).toMatchObject({ shape: "ellipse", dim: 0.3 });
    expect("color" in spot).toBe(false);
  });

  it("badges take the next number and the badge radius; texts start empty at the text size", () => {
    const marks: Annotation[] = [{ id: "b", type: "badge", x: 0, y: 0, n: 3, color: "#000000", size: 35 }];
    expect(createMark("badge", at(10, 10), at(10, 10), none, { ...ctx, marks })).toMatchObject({ n: 4, size: 35, x: 10, y: 10 });
    expect(createMark("text", at(10, 10), at(90, 90), none, ctx)).toMatchObject({ text: "", size: 48, x: 10, y: 10 });
  });

  it("keeps the gesture's id and makes nothing for select and crop", () => {
    expect(createMark("line", at(0, 0), at(9, 9), none, { ...ctx, id: "same" })?.id).toBe("same");
    expect(createMark("select", at(0, 0), at(9, 9), none, ctx)).toBeNull();
    expect(createMark("crop", at(0, 0), at(9, 9), none, ctx)).toBeNull();
  });

  it("arrows take the style and the stroke scale", () => {
    const o = { ...DEFAULT_TOOL_OPTIONS, arrowStyle: "taper" as const, strokeScale: "s" as const };
    expect(createMark("arrow", at(0, 0), at(50, 0), none, { ...ctx, options: o })).toMatchObject({ style: "taper", width: 6 });
  });
});

describe("options read from settings", () => {
  it("defaults for an empty store", () => {
    expect(toolOptionsFromSettings({})).toEqual(DEFAULT_TOOL_OPTIONS);
    expect(editorToolOf(undefined)).toBe("arrow");
  });

  it("takes valid values, brings numbers into range and drops the wrong kinds", () => {
    expect(
      toolOptionsFromSettings({
        lastColor: "#4F8CFF",
        arrowStyle: "open",
        spotlightDim: 2,
        blurStrength: 3.3,
        blurBorder: "yes",
        textScale: "xl",
        strokeScale: "xl",
        measureUnit: "cm",
      }),
    ).toMatchObject({
      color: "#4f8cff",
      arrowStyle: "open",
      spotlightDim: 0.9,
      blurStrength: 3.5,
      blurBorder: false,
      textScale: "xl",
      strokeScale: "m",
      measureUnit: "px",
    });
  });

  it("the crop tool is kept as select", () => {
    expect(editorToolOf("crop")).toBe("select");
    expect(editorToolOf("measure")).toBe("measure");
    expect(editorToolOf("paint")).toBe("arrow");
  });
});
