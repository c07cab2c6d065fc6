import { describe, expect, it } from "vitest";
import { frozenRatio, isTooSmall, normalised, overlayIdOf, showsSizeLabel, sizeLabel, toPhysical } from "./overlayGeometry";

describe("overlay geometry", () => {
  it("normalises a drag in any direction", () => {
    expect(normalised({ x: 300, y: 250 }, { x: 100, y: 100 })).toEqual({ x: 100, y: 100, w: 200, h: 150 });
    expect(normalised({ x: 10, y: 90 }, { x: 40, y: 20 })).toEqual({ x: 10, y: 20, w: 30, h: 70 });
  });

  it.each([
    { name: "150 %", r: { x: 10, y: 20, w: 100, h: 50 }, k: 1.5, want: { x: 15, y: 30, w: 150, h: 75 } },
    { name: "100 %", r: { x: 100, y: 100, w: 200, h: 150 }, k: 1, want: { x: 100, y: 100, w: 200, h: 150 } },
    { name: "halves go up", r: { x: 0.5, y: 1.5, w: 2.5, h: 3.5 }, k: 1, want: { x: 1, y: 2, w: 3, h: 4 } },
    { name: "125 % fractional", r: { x: 3, y: 5, w: 7, h: 9 }, k: 1.25, want: { x: 4, y: 6, w: 9, h: 11 } },
  ])("converts to physical pixels at $name", ({ r, k, want }) => {
    expect(toPhysical(r, k)).toEqual(want);
  });

  it.each([
    { name: "100 %", natural: 1920, shown: 1920, fallback: 1, want: 1 },
    { name: "GTK scale 2", natural: 3840, shown: 1920, fallback: 2, want: 2 },
    { name: "120 dpi: WebKit zooms, devicePixelRatio stays 1", natural: 1600, shown: 1280, fallback: 1, want: 1.25 },
    { name: "picture not loaded", natural: 0, shown: 1280, fallback: 1.5, want: 1.5 },
    { name: "page not laid out", natural: 1600, shown: 0, fallback: undefined, want: 1 },
  ])("reads the page's ratio from the frozen screen: $name", ({ natural, shown, fallback, want }) => {
    expect(frozenRatio(natural, shown, fallback)).toBe(want);
  });

  it.each([
    { r: null, small: true },
    { r: { x: 0, y: 0, w: 0, h: 0 }, small: true },
    { r: { x: 0, y: 0, w: 5, h: 200 }, small: true },
    { r: { x: 0, y: 0, w: 200, h: 5.9 }, small: true },
    { r: { x: 0, y: 0, w: 6, h: 6 }, small: false },
  ])("a selection of $r is too small: $small", ({ r, small }) => {
    expect(isTooSmall(r)).toBe(small);
  });

  it("labels the size in CSS pixels, only above 40 × 18", () => {
    expect(showsSizeLabel({ x: 0, y: 0, w: 41, h: 19 })).toBe(true);
    expect(showsSizeLabel({ x: 0, y: 0, w: 40, h: 100 })).toBe(false);
    expect(showsSizeLabel({ x: 0, y: 0, w: 100, h: 18 })).toBe(false);
    expect(sizeLabel({ x: 0, y: 0, w: 100.4, h: 50.5 })).toBe("100 × 51");
  });

  it("reads the overlay id, 0 when absent", () => {
    expect(overlayIdOf("1")).toBe(1);
    expect(overlayIdOf("")).toBe(0);
    expect(overlayIdOf(null)).toBe(0);
  });
});
