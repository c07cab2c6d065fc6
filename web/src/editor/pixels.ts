// Pixel work of the blur and spotlight marks on plain RGBA buffers, so the stage and the
// compositor compute the same values and tests can check them without a canvas.

export interface PixelData {
  readonly width: number;
  readonly height: number;
  readonly data: Uint8ClampedArray;
}

export interface Rect {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

// A copy of a rectangle (inside the image) of an RGBA image.
export function copyRegion(img: PixelData, r: Rect): Uint8ClampedArray {
  const out = new Uint8ClampedArray(r.w * r.h * 4);
  const rowBytes = r.w * 4;
  for (let y = 0; y < r.h; y++) {
    const from = ((r.y + y) * img.width + r.x) * 4;
    out.set(img.data.subarray(from, from + rowBytes), y * rowBytes);
  }
  return out;
}

// Writes `src` (an RGBA block covering `from`) into `dst` (covering `to`) where they overlap.
export function pasteRegion(dst: Uint8ClampedArray, to: Rect, src: Uint8ClampedArray, from: Rect): void {
  const x0 = Math.max(to.x, from.x);
  const y0 = Math.max(to.y, from.y);
  const x1 = Math.min(to.x + to.w, from.x + from.w);
  const y1 = Math.min(to.y + to.h, from.y + from.h);
  if (x1 <= x0 || y1 <= y0) return;
  const bytes = (x1 - x0) * 4;
  for (let y = y0; y < y1; y++) {
    const s = ((y - from.y) * from.w + (x0 - from.x)) * 4;
    dst.set(src.subarray(s, s + bytes), ((y - to.y) * to.w + (x0 - to.x)) * 4);
  }
}

// Start of each of n cells over a length (the last entry is the length itself).
function cellEdges(length: number, n: number): Int32Array {
  const edges = new Int32Array(n + 1);
  for (let i = 0; i <= n; i++) edges[i] = Math.floor((i * length) / n);
  return edges;
}

// The average colour of each of cw × ch cells over a w × h RGBA block (rounded, halves up).
export function pixelCells(px: Uint8ClampedArray, w: number, h: number, cw: number, ch: number): Uint8ClampedArray {
  const xs = cellEdges(w, cw);
  const ys = cellEdges(h, ch);
  const out = new Uint8ClampedArray(cw * ch * 4);
  const sums = new Float64Array(4);
  for (let cy = 0; cy < ch; cy++) {
    for (let cx = 0; cx < cw; cx++) {
      sums.fill(0);
      for (let y = ys[cy]; y < ys[cy + 1]; y++) {
        for (let x = xs[cx]; x < xs[cx + 1]; x++) {
          const i = (y * w + x) * 4;
          sums[0] += px[i];
          sums[1] += px[i + 1];
          sums[2] += px[i + 2];
          sums[3] += px[i + 3];
        }
      }
      const n = (ys[cy + 1] - ys[cy]) * (xs[cx + 1] - xs[cx]);
      const o = (cy * cw + cx) * 4;
      for (let c = 0; c < 4; c++) out[o + c] = n > 0 ? Math.floor(sums[c] / n + 0.5) : 0;
    }
  }
  return out;
}

// The cells blown up to the block's size with hard edges.
export function expandCells(cells: Uint8ClampedArray, cw: number, ch: number, w: number, h: number): Uint8ClampedArray {
  const xs = cellEdges(w, cw);
  const ys = cellEdges(h, ch);
  const colCell = new Int32Array(w);
  for (let c = 0; c < cw; c++) for (let x = xs[c]; x < xs[c + 1]; x++) colCell[x] = c;
  const out = new Uint8ClampedArray(w * h * 4);
  for (let cy = 0; cy < ch; cy++) {
    for (let y = ys[cy]; y < ys[cy + 1]; y++) {
      for (let x = 0; x < w; x++) {
        const s = (cy * cw + colCell[x]) * 4;
        const d = (y * w + x) * 4;
        out[d] = cells[s];
        out[d + 1] = cells[s + 1];
        out[d + 2] = cells[s + 2];
        out[d + 3] = cells[s + 3];
      }
    }
  }
  return out;
}
