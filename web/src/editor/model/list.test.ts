import type { Annotation, BadgeMark } from "../annotations/types";
import {
  annotationBounds,
  annotationId,
  deleteAnnotation,
  duplicateAnnotation,
  hitAnnotation,
  moveAnnotation,
  nextBadgeNumber,
  renumberBadges,
} from "./list";

const badge = (id: string, n: number): BadgeMark => ({ id, type: "badge", x: 10 * n, y: 20, n, color: "#ff3b30", size: 14 });
const hd = { width: 1920, height: 1080 };

describe("badge numbering", () => {
  it("deleting badge 2 of 1..4 leaves 1, 2, 3 in the old order", () => {
    const list = [badge("a", 1), badge("b", 2), badge("c", 3), badge("d", 4)];
    const out = deleteAnnotation(list, "b") as BadgeMark[];
    expect(out.map((b) => [b.id, b.n])).toEqual([
      ["a", 1],
      ["c", 2],
      ["d", 3],
    ]);
  });

  it("renumbers by number, not by list position, and keeps equal numbers stable", () => {
    const list: Annotation[] = [badge("x", 5), { id: "r", type: "rect", x: 0, y: 0, w: 5, h: 5, color: "#000000", width: 2 }, badge("y", 2), badge("z", 5)];
    const out = renumberBadges(list);
    expect(out.map((a) => (a.type === "badge" ? `${a.id}${a.n}` : a.id))).toEqual(["x2", "r", "y1", "z3"]);
    expect(out[1]).toBe(list[1]);
  });

  it("answers the same list when nothing changes", () => {
    const list = [badge("a", 1), badge("b", 2)];
    expect(renumberBadges(list)).toBe(list);
    expect(deleteAnnotation(list, "nope")).toBe(list);
  });

  it("next number is one above the largest, 1 without badges", () => {
    expect(nextBadgeNumber([])).toBe(1);
    expect(nextBadgeNumber([badge("a", 1), badge("b", 7), badge("c", 3)])).toBe(8);
  });

  it("a duplicate of badge 1 among 1, 2, 3 gets 4, moved by the image's offset, with a new id", () => {
    const list = [badge("a", 1), badge("b", 2), badge("c", 3)];
    const copy = duplicateAnnotation(list[0], hd, list) as BadgeMark;
    expect(copy.n).toBe(4);
    expect([copy.x, copy.y]).toEqual([list[0].x + 38, list[0].y + 38]);
    expect(copy.id).not.toBe("a");
    expect(list[0].x).toBe(10);
  });
});

describe("moving marks", () => {
  it.each<[Annotation, Partial<Record<string, number>>]>([
    [{ id: "1", type: "arrow", x1: 1, y1: 2, x2: 3, y2: 4, color: "#000000", width: 2 }, { x1: 6, y1: -1, x2: 8, y2: 1 }],
    [{ id: "2", type: "measureLine", x1: 1, y1: 2, x2: 3, y2: 4, color: "#000000", width: 2, size: 11, scale: 1 }, { x1: 6, y2: 1 }],
    [{ id: "3", type: "blur", x: 1, y: 2, w: 30, h: 40 }, { x: 6, y: -1, w: 30, h: 40 }],
    [{ id: "4", type: "text", x: 1, y: 2, text: "hi", color: "#000000", size: 16 }, { x: 6, y: -1, size: 16 }],
    [badge("5", 1), { x: 15, y: 17 }],
  ])("%# moves by its points or origin", (mark, expected) => {
    expect(moveAnnotation(mark, 5, -3)).toMatchObject(expected);
  });

  it("a zero move answers the same object", () => {
    const m = badge("a", 1);
    expect(moveAnnotation(m, 0, 0)).toBe(m);
  });
});

describe("bounds", () => {
  it.each<[Annotation, { x: number; y: number; w: number; h: number }]>([
    [{ id: "1", type: "line", x1: 30, y1: 5, x2: 10, y2: 25, color: "#000000", width: 2 }, { x: 10, y: 5, w: 20, h: 20 }],
    [badge("2", 1), { x: -4, y: 6, w: 28, h: 28 }],
    [{ id: "3", type: "text", x: 100, y: 50, text: "abc", color: "#000000", size: 20 }, { x: 100, y: 30, w: 60, h: 40 }],
    [{ id: "4", type: "text", x: 100, y: 50, text: "", color: "#000000", size: 20 }, { x: 100, y: 30, w: 20, h: 40 }],
    [{ id: "5", type: "spotlight", x: 1, y: 2, w: 3, h: 4, shape: "rect", dim: 0.5 }, { x: 1, y: 2, w: 3, h: 4 }],
  ])("%#", (mark, box) => {
    expect(annotationBounds(mark)).toEqual(box);
  });
});

describe("hit testing", () => {
  it("meets the mark drawn on top first: a text over a later rectangle", () => {
    const text: Annotation = { id: "t", type: "text", x: 0, y: 0, text: "hello", color: "#000000", size: 20 };
    const rect: Annotation = { id: "r", type: "rect", x: 0, y: 0, w: 100, h: 100, color: "#000000", width: 4 };
    expect(hitAnnotation([text, rect], { x: 5, y: 5 }, 0)?.id).toBe("t");
    expect(hitAnnotation([text, rect], { x: 90, y: 90 }, 0)?.id).toBe("r");
    expect(hitAnnotation([text, rect], { x: 200, y: 200 }, 0)).toBeNull();
  });

  it("a thin measure line is hit within its wide invisible line", () => {
    const m: Annotation = { id: "m", type: "measureLine", x1: 0, y1: 0, x2: 100, y2: 0, color: "#000000", width: 2, size: 11, scale: 1 };
    expect(hitAnnotation([m], { x: 50, y: 5.9 }, 0)?.id).toBe("m");
    expect(hitAnnotation([m], { x: 50, y: 6.1 }, 0)).toBeNull();
  });
});

it("ids are 'a', the time in base 36, '-' and a rising counter", () => {
  const a = annotationId(1700000000000);
  const b = annotationId(1700000000000);
  expect(a).toMatch(/^a[0-9a-z]+-\d+$/);
  expect(a.split("-")[0]).toBe(`a${(1700000000000).toString(36)}`);
  expect(Number(b.split("-")[1])).toBe(Number(a.split("-")[1]) + 1);
});
