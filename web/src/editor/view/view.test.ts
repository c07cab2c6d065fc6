import { describe, expect, it } from "vitest";
import type { CaptureItem } from "../../capture/captureItem";
import { keyCommand, type KeyInput } from "../../input/keys";
import { canUndo, recordChange, redo, undo, UNDO_LIMIT } from "../../input/undo";
import type { Annotation, RectMark } from "../annotations/types";
import { cropDrag, cropPress, cropRelease, fullRect } from "./cropRect";
import { finishDrawing, gestureMark, selectPress } from "./gesture";
import { createNudgeGrouper, NUDGE_GROUP_MS } from "./history";
import { stageKey, type StageKeyContext, type StageKeyInput } from "./stageKeys";
import { DEFAULT_TOOL_OPTIONS } from "../model/options";
import {
  anchoredScroll,
  canZoomIn,
  canZoomOut,
  fitScale,
  percentButton,
  percentLabel,
  shownScale,
  wheelZoom,
  zoomIn,
  zoomOut,
  ZOOM_MAX,
} from "./zoom";

describe("zoom", () => {
  it("fits a large image and lets the wheel enlarge it up to z = 8", () => {
    const fit = fitScale({ width: 1000, height: 800 }, { width: 4000, height: 3000 });
    expect(fit).toBe(0.25);
    let z = 1;
    for (let i = 0; i < 100; i++) z = wheelZoom(z, -120);
    expect(z).toBe(ZOOM_MAX);
    expect(shownScale(fit, z)).toBe(2);
    expect(canZoomIn(z)).toBe(false);
    // Zooming out never goes below the fit.
    for (let i = 0; i < 100; i++) z = wheelZoom(z, 120);
    expect(z).toBe(1);
    expect(canZoomOut(z)).toBe(false);
  });

  it("shows a small image at 200 % and the percentage button cannot go to 100 %", () => {
    const fit = fitScale({ width: 1600, height: 1000 }, { width: 300, height: 200 });
    expect(fit).toBe(2);
    expect(percentLabel(fit, 1)).toBe("200%");
    const pressed = percentButton(1, fit);
    expect(pressed.z).toBe(1);
    expect(percentLabel(fit, pressed.z)).toBe("200%");
  });

  it.each([
    // [z, fit, next z, back to the top left]
    [1, 0.25, 4, false], // actual size of a large image
    [1, 0.1, 8, false], // actual size beyond the limit stops at 8
    [3, 0.25, 1, true], // zoomed: back to the fit
  ])("percentage button at z=%d, fit=%d → z=%d", (z, fit, next, top) => {
    expect(percentButton(z, fit)).toEqual({ z: next, toTopLeft: top });
  });

  it("steps by 1.4 within the limits and labels the shown scale rounded", () => {
    expect(zoomIn(1)).toBeCloseTo(1.4);
    expect(zoomOut(1.4)).toBeCloseTo(1);
    expect(zoomOut(1.2)).toBe(1);
    expect(zoomIn(7)).toBe(8);
    expect(percentLabel(0.3333, 1)).toBe("33%");
    expect(percentLabel(0.125, 1)).toBe("13%"); // 12.5 rounds up
  });

  it("keeps the image point under the pointer in place", () => {
    // 1000×800 viewport, image 4000×3000: from 0.25 (centred, 125 px of padding left and right
    // over 1000×750 … ) to 0.5.
    const before = 0.25;
    const after = 0.5;
    const padBefore = { x: 0, y: 25 };
    const padAfter = { x: 0, y: 0 };
    const anchor = { x: 400, y: 300 };
    const s = anchoredScroll({ left: 0, top: 0 }, anchor, padBefore, padAfter, before, after);
    const imageBefore = { x: (0 + anchor.x - padBefore.x) / before, y: (0 + anchor.y - padBefore.y) / before };
    const imageAfter = { x: (s.left + anchor.x - padAfter.x) / after, y: (s.top + anchor.y - padAfter.y) / after };
    expect(imageAfter.x).toBeCloseTo(imageBefore.x);
    expect(imageAfter.y).toBeCloseTo(imageBefore.y);
  });
});

type Item = Pick<CaptureItem, "image" | "annotations" | "past" | "future">;

function rect(id: string, x: number): RectMark {
  return { id, type: "rect", x, y: 10, w: 50, h: 40, color: "#ff3b30", width: 4 };
}

function change(c: Item, list: readonly Annotation[]): Item {
  return { ...recordChange(c), annotations: list };
}

describe("undo steps of the editor", () => {
  const start: Item = { image: "data:image/png;base64,AAAA", annotations: [], past: [], future: [] };

  it("keeps 50 steps of 51 changes", () => {
    let c = start;
    for (let i = 0; i < 51; i++) c = change(c, [rect("r", i)]);
    expect(c.past).toHaveLength(UNDO_LIMIT);
    let undone = 0;
    while (canUndo(c)) {
      c = undo(c);
      undone++;
    }
    expect(undone).toBe(50);
    // The oldest reachable state is the first change, not the empty start.
    expect(c.annotations).toEqual([rect("r", 0)]);
  });

  it("a line press released without moving leaves undo going to the previous real change", () => {
    const image = { width: 400, height: 300 };
    let c = change(start, [rect("r", 1)]);
    // The drawing tool's press records a step; the release keeps nothing.
    c = recordChange(c);
    const g = { kind: "draw" as const, tool: "line" as const, from: { x: 20, y: 20 }, id: "l" };
    const mark = gestureMark(g, { x: 20, y: 20 }, { image, options: DEFAULT_TOOL_OPTIONS, scale: 1, marks: c.annotations, mods: { shift: false, alt: false } });
    const after = finishDrawing(c.annotations, mark);
    expect(after).toBe(c.annotations);
    c = undo(c);
    expect(c.annotations).toEqual([]);
    expect(redo(c).annotations).toEqual([rect("r", 1)]);
  });

  it("groups nudges of one mark less than 600 ms apart into one step", () => {
    const nudges = createNudgeGrouper();
    let c: Item = { ...start, annotations: [rect("r", 0)] };
    let t = 1000;
    const nudge = () => {
      if (nudges.startsStep("cap", "r", t)) c = recordChange(c);
      const m = c.annotations[0] as RectMark;
      c = { ...c, annotations: [{ ...m, x: m.x + 1 }] };
    };
    for (let i = 0; i < 10; i++) {
      nudge();
      t += NUDGE_GROUP_MS - 100;
    }
    expect((c.annotations[0] as RectMark).x).toBe(10);
    t += 1000; // a pause of a second starts a new step
    nudge();
    c = undo(c);
    expect((c.annotations[0] as RectMark).x).toBe(10);
    c = undo(c);
    expect((c.annotations[0] as RectMark).x).toBe(0);
    expect(canUndo(c)).toBe(false);
  });

  it("a nudge of another mark, or after another change, starts a new step", () => {
    const nudges = createNudgeGrouper();
    expect(nudges.startsStep("cap", "a", 0)).toBe(true);
    expect(nudges.startsStep("cap", "a", 100)).toBe(false);
    expect(nudges.startsStep("cap", "b", 200)).toBe(true);
    nudges.reset();
    expect(nudges.startsStep("cap", "b", 300)).toBe(true);
    expect(nudges.startsStep("other", "b", 400)).toBe(true);
  });
});

function sk(k: Partial<StageKeyInput> & { key: string }): StageKeyInput {
  return { ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, typing: false, ...k };
}
const selected: StageKeyContext = { keyboard: true, editing: false, hasCrop: false, selected: true };

describe("stage keys", () => {
  it.each([
    [sk({ key: "ArrowLeft" }), selected, { kind: "nudge", dx: -1, dy: 0 }],
    [sk({ key: "ArrowDown", shiftKey: true }), selected, { kind: "nudge", dx: 0, dy: 10 }],
    [sk({ key: "Delete" }), selected, { kind: "delete" }],
    [sk({ key: "Backspace" }), selected, { kind: "delete" }],
    [sk({ key: "d", ctrlKey: true }), selected, { kind: "duplicate" }],
    [sk({ key: "D", metaKey: true }), selected, { kind: "duplicate" }],
    [sk({ key: "Escape" }), selected, { kind: "deselect" }],
    [sk({ key: "Escape" }), { ...selected, selected: false, hasCrop: true }, { kind: "cropEscape" }],
  ])("%o in %o → %o", (k, ctx, cmd) => {
    expect(stageKey(k, ctx)).toEqual(cmd);
  });

  it.each([
    ["no selection", sk({ key: "ArrowLeft" }), { ...selected, selected: false }],
    ["keyboard off (a dialog)", sk({ key: "Delete" }), { ...selected, keyboard: false }],
    ["a text being edited", sk({ key: "Backspace" }), { ...selected, editing: true }],
    ["focus in a text field", sk({ key: "Delete", typing: true }), selected],
    ["Ctrl+arrow", sk({ key: "ArrowLeft", ctrlKey: true }), selected],
    ["Alt+arrow", sk({ key: "ArrowRight", altKey: true }), selected],
    ["Ctrl+Shift+D", sk({ key: "D", ctrlKey: true, shiftKey: true }), selected],
    ["Ctrl+Alt+D", sk({ key: "d", ctrlKey: true, altKey: true }), selected],
  ])("nothing for %s", (_name, k, ctx) => {
    expect(stageKey(k, ctx)).toBeNull();
  });

  it("typing v in a text field does not switch to the select tool", () => {
    const k: KeyInput = { key: "v", code: "KeyV", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, defaultPrevented: false, typing: true };
    expect(keyCommand(k, { modal: false, helpOpen: false, captureCount: 1 }).command).toBeNull();
    expect(keyCommand({ ...k, typing: false }, { modal: false, helpOpen: false, captureCount: 1 }).command).toEqual({ kind: "tool", tool: "select" });
  });
});

describe("select gestures", () => {
  const image = { width: 400, height: 300 };
  const ctx = { image, options: DEFAULT_TOOL_OPTIONS, scale: 1, marks: [] as Annotation[], mods: { shift: false, alt: false } };

  it("a press on a mark moves it; a press on a corner handle of the selected mark resizes it", () => {
    const r = rect("r", 100);
    const move = selectPress({ x: 100, y: 30 }, { image, marks: [r], selected: null, px: 1 });
    expect(move?.kind).toBe("move");
    expect(gestureMark(move!, { x: 110, y: 45 }, ctx)).toMatchObject({ x: 110, y: 25, w: 50, h: 40 });
    const resize = selectPress({ x: 151, y: 51 }, { image, marks: [r], selected: r, px: 1 });
    expect(resize).toMatchObject({ kind: "resize", handle: "se" });
    // Past the opposite corner the box is normalised.
    expect(gestureMark(resize!, { x: 80, y: 0 }, ctx)).toMatchObject({ x: 80, y: 0, w: 20, h: 10 });
  });

  it("a press on empty space answers nothing (deselect)", () => {
    expect(selectPress({ x: 300, y: 250 }, { image, marks: [rect("r", 10)], selected: null, px: 1 })).toBeNull();
  });
});

describe("crop rectangle", () => {
  const image = { width: 400, height: 300 };

  it("starts as the whole image; a press inside it then starts a new rectangle", () => {
    const full = fullRect(image);
    const g = cropPress(full, { x: 100, y: 100 }, 12, image);
    expect(g.kind).toBe("new");
    const r = cropDrag(g, { x: 200, y: 180 }, image);
    expect(r).toEqual({ x: 100, y: 100, w: 100, h: 80 });
    expect(cropRelease(g, r)).toEqual(r);
    // Smaller than 12 × 12: removed.
    expect(cropRelease(g, cropDrag(g, { x: 111, y: 130 }, image))).toBeNull();
  });

  it("moves inside the image and drags edges by their handles", () => {
    const r = { x: 100, y: 100, w: 100, h: 80 };
    const move = cropPress(r, { x: 150, y: 140 }, 12, image);
    expect(move.kind).toBe("move");
    expect(cropDrag(move, { x: 400, y: 300 }, image)).toEqual({ x: 300, y: 220, w: 100, h: 80 });
    const east = cropPress(r, { x: 201, y: 140 }, 12, image);
    expect(east).toMatchObject({ kind: "edges", handle: "e" });
    expect(cropDrag(east, { x: 260, y: 10 }, image)).toEqual({ x: 100, y: 100, w: 160, h: 80 });
    const nw = cropPress(r, { x: 99, y: 99 }, 12, image);
    expect(cropDrag(nw, { x: 250, y: 250 }, image)).toEqual({ x: 200, y: 180, w: 50, h: 70 });
  });
});
