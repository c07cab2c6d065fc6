import { KINDS, kindOf } from "./index";
import type { Annotation, TextMark } from "./types";

const text: TextMark = { id: "t", type: "text", x: 100, y: 100, text: "hello\nhi", color: "#000000", size: 20 };

describe("resizing", () => {
  it("a box corner moves with the pointer while the opposite corner stays, normalised", () => {
    const rect: Annotation = { id: "r", type: "rect", x: 10, y: 20, w: 100, h: 50, color: "#000000", width: 4 };
    const k = kindOf(KINDS, rect);
    expect(k.resize({ start: rect, handle: "se", pointer: { x: 60, y: 100 } })).toMatchObject({ x: 10, y: 20, w: 50, h: 80 });
    // Dragged past the fixed corner: the box flips and stays normalised.
    expect(k.resize({ start: rect, handle: "nw", pointer: { x: 200, y: 100 } })).toMatchObject({ x: 110, y: 70, w: 90, h: 30 });
    expect(k.resize({ start: rect, handle: "ne", pointer: { x: 0, y: 0 } })).toMatchObject({ x: 0, y: 0, w: 10, h: 70 });
  });

  it("a segment end follows the pointer", () => {
    const arrow: Annotation = { id: "a", type: "arrow", x1: 0, y1: 0, x2: 10, y2: 10, color: "#000000", width: 4 };
    expect(kindOf(KINDS, arrow).resize({ start: arrow, handle: "p1", pointer: { x: 5, y: 7 } })).toMatchObject({ x1: 5, y1: 7, x2: 10, y2: 10 });
    expect(kindOf(KINDS, arrow).handles(arrow).map((h) => h.id)).toEqual(["p1", "p2"]);
  });

  it("a text's size follows its handle: s0 × distance / diagonal, between 8 and 12 × s0", () => {
    const k = KINDS.text;
    // Box: longest line 5 × 20 × 0.6 = 60 wide, 2 × 20 × 1.25 = 50 high; diagonal 78.1.
    const [handle] = k.handles(text);
    expect(handle).toEqual({ id: "text", x: 160, y: 150 });
    const d0 = Math.hypot(60, 50);
    expect(k.resize({ start: text, handle: "text", pointer: { x: 100 + 120, y: 100 + 100 } }).size).toBe(Math.floor((20 * Math.hypot(120, 100)) / d0 + 0.5));
    expect(k.resize({ start: text, handle: "text", pointer: { x: 101, y: 101 } }).size).toBe(8);
    expect(k.resize({ start: text, handle: "text", pointer: { x: 5000, y: 5000 } }).size).toBe(240);
    expect(k.resize({ start: text, handle: "text", pointer: { x: 160, y: 150 } })).toBe(text);
  });

  it("badges have no handles and keep their size", () => {
    const badge: Annotation = { id: "b", type: "badge", x: 5, y: 5, n: 1, color: "#000000", size: 14 };
    expect(KINDS.badge.handles(badge)).toEqual([]);
  });
});

describe("hits", () => {
  it.each<[Annotation, { x: number; y: number }, number, boolean]>([
    [{ id: "e", type: "ellipse", x: 0, y: 0, w: 100, h: 50, color: "#000000", width: 4 }, { x: 50, y: 25 }, 0, true],
    [{ id: "e", type: "ellipse", x: 0, y: 0, w: 100, h: 50, color: "#000000", width: 4 }, { x: 2, y: 2 }, 0, false],
    [{ id: "l", type: "line", x1: 0, y1: 0, x2: 100, y2: 0, color: "#000000", width: 4 }, { x: 50, y: 5 }, 3, true],
    [{ id: "l", type: "line", x1: 0, y1: 0, x2: 100, y2: 0, color: "#000000", width: 4 }, { x: 50, y: 5.5 }, 3, false],
    [{ id: "b", type: "badge", x: 0, y: 0, n: 1, color: "#000000", size: 10 }, { x: 8, y: 8 }, 2, true],
    [text, { x: 155, y: 145 }, 0, true],
    [text, { x: 165, y: 145 }, 0, false],
  ])("%#", (mark, p, slop, hit) => {
    expect(kindOf(KINDS, mark).hitTest(mark, p, slop)).toBe(hit);
  });
});
