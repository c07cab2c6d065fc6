import { KINDS } from "./annotations";
import type { Annotation, AnnotationType, BlurMark } from "./annotations/types";
import { gaussianBlur } from "./blur";
import { fakeContext, fakeSurfaces } from "./fakeCanvas";
import { expandCells, pixelCells, type PixelData } from "./pixels";
import { RenderCache, renderMarks, spotlightCell, surfaceSource } from "./render";

afterEach(() => vi.restoreAllMocks());

function checkerboard(w: number, h: number): PixelData {
  const data = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) data.set((x + y) % 2 ? [255, 255, 255, 255] : [0, 0, 0, 255], (y * w + x) * 4);
  return { width: w, height: h, data };
}

// A compositor-style surface holding the image, and its source.
function exportSurface(img: PixelData) {
  const f = fakeContext(img.width, img.height);
  f.pixels.set(img.data);
  return { f, source: surfaceSource(f.ctx, img) };
}

const c = "#ff3b30";
const all: Annotation[] = [
  { id: "text", type: "text", x: 1, y: 1, text: "hi", color: c, size: 16 },
  { id: "arrow", type: "arrow", x1: 0, y1: 0, x2: 30, y2: 0, color: c, width: 4 },
  { id: "badge", type: "badge", x: 5, y: 5, n: 1, color: c, size: 14 },
  { id: "mbox", type: "measureBox", x: 2, y: 2, w: 20, h: 20, color: c, width: 2, size: 11, scale: 1 },
  { id: "ellipse", type: "ellipse", x: 2, y: 2, w: 20, h: 20, color: c, width: 4 },
  { id: "blur", type: "blur", x: 2, y: 2, w: 10, h: 10, border: true },
  { id: "highlight", type: "highlight", x: 2, y: 2, w: 20, h: 20, color: c },
  { id: "rect", type: "rect", x: 2, y: 2, w: 20, h: 20, color: c, width: 4 },
  { id: "mline", type: "measureLine", x1: 0, y1: 0, x2: 30, y2: 0, color: c, width: 2, size: 11, scale: 1 },
  { id: "spot", type: "spotlight", x: 10, y: 10, w: 20, h: 20, shape: "rect", dim: 0.5 },
  { id: "line", type: "line", x1: 0, y1: 0, x2: 30, y2: 0, color: c, width: 4 },
];

function spyDraws(): string[] {
  const order: string[] = [];
  for (const k of Object.keys(KINDS) as AnnotationType[]) {
    const kind = KINDS[k] as { draw: (...a: never[]) => void };
    const real = kind.draw.bind(kind);
    vi.spyOn(kind, "draw").mockImplementation(((ctx: never, m: Annotation, t: never) => {
      order.push(m.id);
      real(ctx, m as never, t);
    }) as never);
  }
  return order;
}

describe("render order", () => {
  it("draws kinds in the fixed order, list order within a kind", () => {
    const order = spyDraws();
    const img = checkerboard(40, 40);
    const { f, source } = exportSurface(img);
    const { make } = fakeSurfaces();
    renderMarks(f.ctx, source, all, { image: img, stage: false, makeSurface: make });
    expect(order).toEqual(["blur", "spot", "highlight", "ellipse", "rect", "arrow", "line", "badge", "mbox", "mline", "text"]);
    // The blur's pixels are written before its border, and the spotlights' darkening before the
    // highlight.
    const names = f.calls.map((x) => x.name);
    expect(names.indexOf("putImageData")).toBeLessThan(names.indexOf("strokeRect"));
    expect(names.indexOf("drawImage")).toBeLessThan(names.indexOf("fillRect"));
  });

  it("skips the text being edited", () => {
    const order = spyDraws();
    const img = checkerboard(40, 40);
    const { f, source } = exportSurface(img);
    renderMarks(f.ctx, source, all, { image: img, stage: true, skipId: "text", makeSurface: fakeSurfaces().make });
    expect(order).not.toContain("text");
    expect(order).toContain("badge");
  });
});

describe("blur marks on the exported image", () => {
  const img = checkerboard(48, 36);
  const region = { x: 10, y: 8, w: 20, h: 12 };

  function outsideUnchanged(out: Uint8ClampedArray) {
    for (let y = 0; y < img.height; y++)
      for (let x = 0; x < img.width; x++) {
        if (x >= region.x && x < region.x + region.w && y >= region.y && y < region.y + region.h) continue;
        const i = (y * img.width + x) * 4;
        if (out[i] !== img.data[i]) throw new Error(`pixel ${x},${y} changed outside the region`);
      }
  }

  it("blur mode samples the grown region and writes back only the region's own pixels", () => {
    const mark: BlurMark = { id: "b", type: "blur", ...region, mode: "blur", strength: 1 };
    const { f, source } = exportSurface(img);
    renderMarks(f.ctx, source, [mark], { image: img, stage: false, makeSurface: fakeSurfaces().make });
    // sigma = max(6, round(48 × 0.012)) = 6, margin 18: the grown region is the whole image.
    const whole = Uint8ClampedArray.from(img.data);
    gaussianBlur(whole, img.width, img.height, 6);
    for (let y = region.y; y < region.y + region.h; y++)
      for (let x = region.x; x < region.x + region.w; x++) {
        const i = (y * img.width + x) * 4;
        expect(Array.from(f.pixels.subarray(i, i + 4))).toEqual(Array.from(whole.subarray(i, i + 4)));
      }
    outsideUnchanged(f.pixels);
    // A fine checkerboard is gone: every pixel inside is a grey, none the sharp black or white.
    for (let y = region.y; y < region.y + region.h; y++)
      for (let x = region.x; x < region.x + region.w; x++) {
        const v = f.pixels[(y * img.width + x) * 4];
        expect(v).toBeGreaterThan(60);
        expect(v).toBeLessThan(195);
      }
  });

  it("near the image's edge the result is that of the block grown by 3 sigma and clipped", () => {
    const pic = checkerboard(200, 150);
    for (let i = 0; i < pic.data.length; i += 4) pic.data[i + 1] = (i * 31) & 255;
    const mark: BlurMark = { id: "b", type: "blur", x: 20, y: 100, w: 60, h: 30, mode: "blur", strength: 1 };
    const { f, source } = exportSurface(pic);
    renderMarks(f.ctx, source, [mark], { image: pic, stage: false, makeSurface: fakeSurfaces().make });
    // sigma 6, margin 18: the block is x 2..98, y 82..150 (clipped at the bottom).
    const block = { x: 2, y: 82, w: 96, h: 68 };
    const px = new Uint8ClampedArray(block.w * block.h * 4);
    for (let y = 0; y < block.h; y++) px.set(pic.data.subarray(((block.y + y) * 200 + block.x) * 4, ((block.y + y) * 200 + block.x + block.w) * 4), y * block.w * 4);
    gaussianBlur(px, block.w, block.h, 6);
    for (let y = 100; y < 130; y++) {
      const got = f.pixels.subarray((y * 200 + 20) * 4, (y * 200 + 80) * 4);
      const want = px.subarray(((y - block.y) * block.w + 18) * 4, ((y - block.y) * block.w + 78) * 4);
      expect(Array.from(got)).toEqual(Array.from(want));
    }
  });

  it("pixel mode fills each cell with its average", () => {
    const mark: BlurMark = { id: "p", type: "blur", x: 10.4, y: 8.2, w: 19.2, h: 11.5, strength: 1 };
    const { f, source } = exportSurface(img);
    renderMarks(f.ctx, source, [mark], { image: img, stage: false, makeSurface: fakeSurfaces().make });
    // Region 10..30 × 8..20; block 6: 3 × 2 cells.
    const before = new Uint8ClampedArray(region.w * region.h * 4);
    for (let y = 0; y < region.h; y++) before.set(img.data.subarray(((region.y + y) * img.width + region.x) * 4, ((region.y + y) * img.width + region.x + region.w) * 4), y * region.w * 4);
    const expected = expandCells(pixelCells(before, region.w, region.h, 3, 2), 3, 2, region.w, region.h);
    for (let y = 0; y < region.h; y++) {
      const i = ((region.y + y) * img.width + region.x) * 4;
      expect(Array.from(f.pixels.subarray(i, i + region.w * 4))).toEqual(Array.from(expected.subarray(y * region.w * 4, (y + 1) * region.w * 4)));
    }
    outsideUnchanged(f.pixels);
  });

  it.each([
    ["wholly outside", { x: 60, y: 5, w: 10, h: 10 }],
    ["narrower than a pixel", { x: 5, y: 5, w: 0.5, h: 10 }],
  ])("a mark %s is skipped", (_n, box) => {
    const { f, source } = exportSurface(img);
    renderMarks(f.ctx, source, [{ id: "b", type: "blur", ...box, border: true }], { image: img, stage: false, makeSurface: fakeSurfaces().make });
    expect(f.calls.filter((x) => x.name === "putImageData" || x.name === "strokeRect")).toEqual([]);
  });

  it("a mark past the edge is clipped to the image", () => {
    const { f, source } = exportSurface(img);
    renderMarks(f.ctx, source, [{ id: "b", type: "blur", x: 40, y: 30, w: 50, h: 50 }], { image: img, stage: false, makeSurface: fakeSurfaces().make });
    const put = f.calls.find((x) => x.name === "putImageData")!;
    expect(put.args.slice(1)).toEqual([40, 30]);
    expect((put.args[0] as { width: number; height: number }).width).toBe(8);
    expect((put.args[0] as { width: number; height: number }).height).toBe(6);
  });

  it("the border is the stroke base when exported and thinner on the stage", () => {
    const big = { width: 1920, height: 1080 };
    const mark: BlurMark = { id: "b", type: "blur", x: 10, y: 10, w: 30, h: 30, border: true, color: "#4f8cff" };
    const src: PixelData = { ...big, data: new Uint8ClampedArray(1920 * 1080 * 4) };
    const widths = [false, true].map((stage) => {
      const f = fakeContext(1920, 1080);
      renderMarks(f.ctx, src, [mark], { image: big, stage, makeSurface: fakeSurfaces().make });
      const s = f.calls.find((x) => x.name === "strokeRect")!;
      expect(s.state.strokeStyle).toBe("#4f8cff");
      return s.state.lineWidth;
    });
    expect(widths).toEqual([10, 5]);
  });
});

describe("stage and export agree", () => {
  it("two overlapping blurs: the second blurs the first's result on the stage too", () => {
    const img = checkerboard(60, 40);
    const marks: Annotation[] = [
      { id: "1", type: "blur", x: 5, y: 5, w: 30, h: 20, strength: 1 },
      { id: "2", type: "blur", x: 20, y: 10, w: 30, h: 20, mode: "blur", strength: 1 },
    ];
    const { f, source } = exportSurface(img);
    renderMarks(f.ctx, source, marks, { image: img, stage: false, makeSurface: fakeSurfaces().make });

    const stage = fakeContext(60, 40);
    const surfaces = fakeSurfaces();
    renderMarks(stage.ctx, img, marks, { image: img, stage: true, makeSurface: surfaces.make });
    // The second mark's layer holds its region's pixels as the export wrote them.
    const layer = surfaces.made[1]!;
    expect([layer.width, layer.height]).toEqual([30, 20]);
    for (let y = 0; y < 20; y++) {
      const i = ((10 + y) * 60 + 20) * 4;
      expect(Array.from(layer.pixels.subarray(y * 30 * 4, (y + 1) * 30 * 4))).toEqual(Array.from(f.pixels.subarray(i, i + 30 * 4)));
    }
  });
});

describe("wide blurs on the stage", () => {
  const img = checkerboard(400, 300);
  const wide: Annotation = { id: "1", type: "blur", x: 100, y: 80, w: 120, h: 60, mode: "blur", strength: 2.5 };

  it("are drawn from a coarse blur of the grown block, clipped to the region", () => {
    const stage = fakeContext(400, 300);
    const surfaces = fakeSurfaces();
    renderMarks(stage.ctx, img, [wide], { image: img, stage: true, makeSurface: surfaces.make });
    // sigma 12 (boxes 23, 23, 25: reach 34), cells of 2 pixels over the block grown by 34.
    const layer = surfaces.made[0]!;
    expect([layer.width, layer.height]).toEqual([94, 64]);
    const clip = stage.calls.findIndex((x) => x.name === "clip");
    const rect = stage.calls[clip - 1];
    expect(rect.args).toEqual([100, 80, 120, 60]);
    const draw = stage.calls.find((x) => x.name === "drawImage")!;
    expect(draw.args.slice(1)).toEqual([0, 0, 94, 64, 66, 46, 188, 128]);
  });

  it("a later blur overlapping one still sees its exact result", () => {
    const marks: Annotation[] = [wide, { id: "2", type: "blur", x: 150, y: 100, w: 100, h: 60, strength: 1 }];
    const { f, source } = exportSurface(img);
    renderMarks(f.ctx, source, marks, { image: img, stage: false, makeSurface: fakeSurfaces().make });
    const surfaces = fakeSurfaces();
    renderMarks(fakeContext(400, 300).ctx, img, marks, { image: img, stage: true, makeSurface: surfaces.make });
    // The pixelation's cells (block 6 on a 400-wide image: 17 × 10) hold the colours the export
    // wrote at each cell's first pixel.
    const cells = surfaces.made[1]!;
    expect([cells.width, cells.height]).toEqual([17, 10]);
    for (const [cx, cy] of [[0, 0], [5, 3], [16, 9]]) {
      const x = 150 + Math.floor((cx * 100) / 17);
      const y = 100 + Math.floor((cy * 60) / 10);
      const i = (y * 400 + x) * 4;
      expect(Array.from(cells.pixels.subarray((cy * 17 + cx) * 4, (cy * 17 + cx) * 4 + 4))).toEqual(Array.from(f.pixels.subarray(i, i + 4)));
    }
  });
});

describe("spotlights", () => {
  const img = checkerboard(80, 60);
  const spots: Annotation[] = [
    { id: "s1", type: "spotlight", x: 10, y: 10, w: 10, h: 10, shape: "rect", dim: 0.5 },
    { id: "s2", type: "spotlight", x: 40, y: 30, w: 12, h: 12, shape: "ellipse", dim: 0.8 },
  ];

  it("darken once, with the strongest dim, over the whole image", () => {
    const f = fakeContext(80, 60);
    const surfaces = fakeSurfaces();
    renderMarks(f.ctx, img, spots, { image: img, stage: false, makeSurface: surfaces.make });
    const draws = f.calls.filter((x) => x.name === "drawImage");
    expect(draws).toHaveLength(1);
    // One layer for both, scaled from its grid to cover the image.
    expect(surfaces.made).toHaveLength(1);
    const layer = surfaces.made[0]!;
    expect(draws[0].args.slice(1)).toEqual([0, 0, layer.width, layer.height, 0, 0, 80, 60]);
    // Where nothing was cut out the layer is black at the strongest dim (0.8 × 255).
    expect(Array.from(layer.pixels.subarray(0, 4))).toEqual([0, 0, 0, 204]);
  });

  it("use a coarser grid for wide feathers and large images", () => {
    expect(spotlightCell({ width: 800, height: 600 }, 8)).toBe(1);
    expect(spotlightCell({ width: 800, height: 600 }, 60)).toBe(10);
    expect(spotlightCell({ width: 3840, height: 2160 }, 8)).toBe(3);
  });

  it("are skipped without a surface; the other marks are still drawn", () => {
    const f = fakeContext(80, 60);
    const marks: Annotation[] = [...spots, { id: "r", type: "rect", x: 1, y: 1, w: 20, h: 20, color: c, width: 2 }];
    expect(() => renderMarks(f.ctx, img, marks, { image: img, stage: false, makeSurface: fakeSurfaces(true).make })).not.toThrow();
    expect(f.calls.some((x) => x.name === "drawImage")).toBe(false);
    expect(f.calls.some((x) => x.name === "strokeRect")).toBe(true);
  });
});

describe("render cache", () => {
  const img = checkerboard(64, 48);
  const blur: Annotation = { id: "b", type: "blur", x: 5, y: 5, w: 30, h: 20, mode: "blur", strength: 1 };
  const spot: Annotation = { id: "s", type: "spotlight", x: 30, y: 20, w: 20, h: 20, shape: "rect", dim: 0.6 };
  const arrow: Annotation = { id: "a", type: "arrow", x1: 0, y1: 0, x2: 30, y2: 30, color: c, width: 3 };

  it("keeps blur and spotlight results while other marks move", () => {
    const cache = new RenderCache();
    const surfaces = fakeSurfaces();
    const draw = (marks: Annotation[]) => renderMarks(fakeContext(64, 48).ctx, img, marks, { image: img, stage: true, cache, makeSurface: surfaces.make });
    draw([blur, spot, arrow]);
    expect(surfaces.made).toHaveLength(2);
    draw([blur, spot, { ...arrow, x2: 40 }]);
    expect(surfaces.made).toHaveLength(2);
    draw([{ ...blur, x: 6 }, spot, arrow]);
    expect(surfaces.made).toHaveLength(3);
    expect(cache.size).toBe(2);
  });

  it("starts over for another image", () => {
    const cache = new RenderCache();
    const surfaces = fakeSurfaces();
    renderMarks(fakeContext(64, 48).ctx, img, [blur], { image: img, stage: true, cache, makeSurface: surfaces.make });
    const other = checkerboard(64, 48);
    renderMarks(fakeContext(64, 48).ctx, other, [blur], { image: other, stage: true, cache, makeSurface: surfaces.make });
    expect(surfaces.made).toHaveLength(2);
  });
});
