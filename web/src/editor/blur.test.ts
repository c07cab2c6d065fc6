import { boxBlurSizes, gaussianBlur, gaussianBlurInside } from "./blur";
import { expandCells, pixelCells } from "./pixels";

describe("box blur sizes", () => {
  it.each([
    [6, [11, 11, 13]],
    [10, [19, 19, 21]],
    [58, [115, 115, 117]],
  ])("sigma %d gives %j", (sigma, sizes) => {
    expect(boxBlurSizes(sigma)).toEqual(sizes);
  });

  it("are always odd", () => {
    for (let s = 0.5; s < 40; s += 0.75) for (const w of boxBlurSizes(s)) expect(w % 2).toBe(1);
  });
});

// Straightforward reference: each box pass reads clamped neighbours directly.
function referenceBlur(src: Uint8ClampedArray, w: number, h: number, sigma: number): Uint8ClampedArray {
  let px = Uint8ClampedArray.from(src);
  for (const bw of boxBlurSizes(sigma)) {
    const r = (bw - 1) / 2;
    if (r < 1) continue;
    const tmp = new Uint8ClampedArray(px.length);
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++)
        for (let c = 0; c < 4; c++) {
          let s = 0;
          for (let k = -r; k <= r; k++) s += px[(y * w + Math.min(w - 1, Math.max(0, x + k))) * 4 + c];
          tmp[(y * w + x) * 4 + c] = Math.floor(s / bw + 0.5);
        }
    const out = new Uint8ClampedArray(px.length);
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++)
        for (let c = 0; c < 4; c++) {
          let s = 0;
          for (let k = -r; k <= r; k++) s += tmp[(Math.min(h - 1, Math.max(0, y + k)) * w + x) * 4 + c];
          out[(y * w + x) * 4 + c] = Math.floor(s / bw + 0.5);
        }
    px = out;
  }
  return px;
}

function noise(w: number, h: number, seed: number): Uint8ClampedArray {
  const px = new Uint8ClampedArray(w * h * 4);
  let s = seed;
  for (let i = 0; i < px.length; i++) {
    s = (s * 1103515245 + 12345) >>> 0;
    px[i] = s >>> 24;
  }
  return px;
}

describe("gaussian blur", () => {
  it.each([
    [7, 5, 1],
    [9, 4, 2.5],
    [3, 11, 6], // boxes far wider than the buffer: every position reaches past both edges
    [1, 6, 3],
  ])("%d × %d at sigma %d matches the three clamped box passes", (w, h, sigma) => {
    const px = noise(w, h, w * 31 + h);
    const expected = referenceBlur(px, w, h, sigma);
    gaussianBlur(px, w, h, sigma);
    expect(Array.from(px)).toEqual(Array.from(expected));
  });

  it("leaves a constant image unchanged, alpha included", () => {
    const px = new Uint8ClampedArray(6 * 6 * 4);
    for (let i = 0; i < px.length; i += 4) px.set([200, 13, 77, 128], i);
    const before = Array.from(px);
    gaussianBlur(px, 6, 6, 4);
    expect(Array.from(px)).toEqual(before);
  });

  it("replicates edges: a step at the border keeps its end values", () => {
    const w = 40;
    const px = new Uint8ClampedArray(w * 4);
    for (let x = 0; x < w; x++) px.set(x < w / 2 ? [0, 0, 0, 255] : [255, 255, 255, 255], x * 4);
    gaussianBlur(px, w, 1, 2);
    expect(px[0]).toBe(0);
    expect(px[(w - 1) * 4]).toBe(255);
    expect(px[(w / 2 - 1) * 4]).toBeGreaterThan(0);
    expect(px[(w / 2) * 4]).toBeLessThan(255);
  });

  it("a small sigma whose boxes have radius 0 changes nothing", () => {
    const px = noise(5, 5, 3);
    const before = Array.from(px);
    gaussianBlur(px, 5, 5, 0.3);
    expect(Array.from(px)).toEqual(before);
  });
});

describe("pixelation cells", () => {
  it("a 100 × 40 region at block 23 becomes 4 × 2 cells, each the average of its pixels", () => {
    const w = 100;
    const h = 40;
    const px = new Uint8ClampedArray(w * h * 4);
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) px.set([x < 50 ? 0 : 200, y < 20 ? 10 : 30, y % 2 ? 255 : 0, 255], (y * w + x) * 4);
    const cw = Math.max(1, Math.floor(w / 23 + 0.5));
    const ch = Math.max(1, Math.floor(h / 23 + 0.5));
    expect([cw, ch]).toEqual([4, 2]);
    const cells = pixelCells(px, w, h, cw, ch);
    expect(Array.from(cells.subarray(0, 4))).toEqual([0, 10, 128, 255]);
    expect(Array.from(cells.subarray(3 * 4, 4 * 4))).toEqual([200, 10, 128, 255]);
    expect(Array.from(cells.subarray(4 * 4, 5 * 4))).toEqual([0, 30, 128, 255]);
    const big = expandCells(cells, cw, ch, w, h);
    // Hard edges: every pixel of a cell has the cell's colour.
    expect(Array.from(big.subarray(0, 4))).toEqual(Array.from(big.subarray((19 * w + 24) * 4, (19 * w + 24) * 4 + 4)));
    expect(Array.from(big.subarray(((h - 1) * w + w - 1) * 4))).toEqual([200, 30, 128, 255]);
  });
});

describe("blurring only where it is needed", () => {
  it.each([
    [40, 30, 3, { x: 10, y: 8, w: 12, h: 9 }],
    [40, 30, 3, { x: 0, y: 0, w: 5, h: 30 }], // against the block's edges: clamped reads
    [25, 18, 6, { x: 20, y: 2, w: 5, h: 16 }],
    [9, 7, 10, { x: 3, y: 3, w: 1, h: 1 }], // windows far wider than the block
  ])("%d × %d at sigma %d matches the whole blur inside %j", (w, h, sigma, want) => {
    for (const opaque of [false, true]) {
      const whole = noise(w, h, w + h * 7);
      // An opaque block takes the path that leaves alpha alone.
      if (opaque) for (let i = 3; i < whole.length; i += 4) whole[i] = 255;
      const part = Uint8ClampedArray.from(whole);
      gaussianBlur(whole, w, h, sigma);
      gaussianBlurInside(part, w, h, sigma, want);
      for (let y = want.y; y < want.y + want.h; y++) {
        const i = (y * w + want.x) * 4;
        expect(Array.from(part.subarray(i, i + want.w * 4))).toEqual(Array.from(whole.subarray(i, i + want.w * 4)));
      }
    }
  });
});
