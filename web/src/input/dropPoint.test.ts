import { describe, expect, it } from "vitest";
import { dropPoint } from "./dropPoint";

describe("dropPoint", () => {
  const viewport = { width: 880, height: 608 };
  it.each([
    // A page zoomed by 1.25 (120 dpi) in an 1100x760 window, devicePixelRatio 1.
    ["zoomed by the dpi", { position: { x: 550, y: 380 }, size: { width: 1100, height: 760 } }, 1, { x: 440, y: 304 }],
    // GDK scale 2: physical pixels twice the page's.
    ["scaled by the toolkit", { position: { x: 1760, y: 1216 }, size: { width: 1760, height: 1216 } }, 2, { x: 880, y: 608 }],
    ["at the origin", { position: { x: 0, y: 0 }, size: { width: 1100, height: 760 } }, 1, { x: 0, y: 0 }],
    // Without a size (or an unusable one) the pixel ratio is all there is.
    ["no size", { position: { x: 300, y: 200 } }, 2, { x: 150, y: 100 }],
    ["a zero size", { position: { x: 300, y: 200 }, size: { width: 0, height: 760 } }, 1, { x: 300, y: 200 }],
    ["a size that is no number", { position: { x: 300, y: 200 }, size: { width: "1100", height: 760 } }, 1, { x: 300, y: 200 }],
  ])("%s", (_what, drop, dpr, expected) => {
    expect(dropPoint(drop, viewport, dpr)).toEqual(expected);
  });

  it.each([
    ["no payload", undefined],
    ["no position", { size: { width: 10, height: 10 } }],
    ["a position that is no number", { position: { x: "1", y: 2 } }],
    ["a position that is not finite", { position: { x: Infinity, y: 2 } }],
  ])("has no point with %s", (_what, drop) => {
    expect(dropPoint(drop as never, viewport, 1)).toBeUndefined();
  });
});
