import { badgeRadius, blurBlock, duplicateOffset, measureLabelSize, measureLineWidth, spotlightFeather, strokeBase, strokeWidth, textSize } from "./sizes";

describe("size rules follow the image's longest side", () => {
  const hd = { width: 1920, height: 1080 };
  const small = { width: 400, height: 300 };
  it.each([
    ["stroke base", () => strokeBase(hd), 10, () => strokeBase(small), 4],
    ["thin stroke", () => strokeWidth(hd, "s"), 6, () => strokeWidth(small, "s"), 2.4],
    ["thick stroke", () => strokeWidth(hd, "l"), 16, () => strokeWidth(small, "l"), 6.4],
    ["unknown stroke scale counts as 1", () => strokeWidth(hd, "huge"), 10, () => strokeWidth(small, ""), 4],
    ["badge radius", () => badgeRadius(hd), 35, () => badgeRadius(small), 14],
    ["text size m", () => textSize(hd, "m"), 48, () => textSize(small, "m"), 16],
    ["text size s", () => textSize(hd, "s"), 31, () => textSize(small, "s"), 10],
    ["text size l", () => textSize(hd, "l"), 77, () => textSize(small, "l"), 26],
    ["text size xl", () => textSize(hd, "xl"), 115, () => textSize(small, "xl"), 38],
    ["measure width", () => measureLineWidth(hd), 3, () => measureLineWidth(small), 2],
    ["measure label size", () => measureLabelSize(hd), 27, () => measureLabelSize(small), 11],
    ["duplicate offset", () => duplicateOffset(hd), 38, () => duplicateOffset(small), 10],
    ["blur sigma at 2.5", () => blurBlock(hd, 2.5), 58, () => blurBlock(small, 2.5), 12],
    ["pixel block at 1", () => blurBlock(hd, 1), 23, () => blurBlock(small, 1), 6],
  ])("%s", (_name, onHd, hdValue, onSmall, smallValue) => {
    expect((onHd as () => number)()).toBeCloseTo(hdValue as number, 10);
    expect((onSmall as () => number)()).toBeCloseTo(smallValue as number, 10);
  });

  it("spotlight feather is 12% of the shorter side, at least 8", () => {
    expect(spotlightFeather({ x: 0, y: 0, w: 500, h: 200 })).toBe(24);
    expect(spotlightFeather({ x: 0, y: 0, w: 50, h: 40 })).toBe(8);
  });
});

it("a blur strength that is not a number counts as the default", () => {
  expect(blurBlock({ width: 1920, height: 1080 }, Number.NaN)).toBe(58);
});
