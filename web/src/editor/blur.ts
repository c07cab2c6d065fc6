// Gaussian blur approximated by three box blurs per direction, each a running sum, so the cost is
// linear in the pixels whatever the radius. Positions outside a row or column take the value of
// its nearest edge pixel.

// Three odd box widths whose successive blurs approximate a Gaussian of this sigma.
export function boxBlurSizes(sigma: number): [number, number, number] {
  const wIdeal = Math.sqrt((12 * sigma * sigma) / 3 + 1);
  let wl = Math.floor(wIdeal);
  if (wl % 2 === 0) wl -= 1;
  const wu = wl + 2;
  const mIdeal = (12 * sigma * sigma - 3 * wl * wl - 12 * wl - 12) / (-4 * wl - 4);
  const m = Math.floor(mIdeal + 0.5);
  return [0, 1, 2].map((i) => (i < m ? wl : wu)) as [number, number, number];
}

type Pixels = Uint8ClampedArray | Uint8Array;

// Plain byte views: writes to them skip the clamped conversion (the averages are in range).
function bytes(p: Pixels): Uint8Array {
  return p instanceof Uint8Array ? p : new Uint8Array(p.buffer, p.byteOffset, p.length);
}

// Every row of `src` into `dst`, averaged over 2r + 1 neighbours. The loop is split where the
// window stops reaching past the left edge and where it starts reaching past the right one, so
// the middle needs no clamping.
function boxRows(src: Uint8Array, dst: Uint8Array, w: number, h: number, ch: number, r: number): void {
  const inv = 1 / (2 * r + 1);
  const last = w - 1;
  const e1 = Math.min(w, r + 1);
  const e2 = Math.max(e1, w - r - 1);
  for (let y = 0; y < h; y++) {
    const row = y * w * ch;
    for (let c = 0; c < ch; c++) {
      const base = row + c;
      const first = src[base];
      const lastV = src[base + last * ch];
      let s = (r + 1) * first;
      for (let i = 1; i <= r; i++) s += src[base + (i < last ? i : last) * ch];
      let x = 0;
      for (; x < e1; x++) {
        dst[base + x * ch] = (s * inv + 0.5) | 0;
        const add = x + r + 1;
        s += src[base + (add < last ? add : last) * ch] - first;
      }
      for (; x < e2; x++) {
        dst[base + x * ch] = (s * inv + 0.5) | 0;
        s += src[base + (x + r + 1) * ch] - src[base + (x - r) * ch];
      }
      for (; x < w; x++) {
        dst[base + x * ch] = (s * inv + 0.5) | 0;
        const rem = x - r;
        s += lastV - src[base + (rem > 0 ? rem : 0) * ch];
      }
    }
  }
}

// Every column of `src` into `dst`, walking the rows in order so memory is read sequentially.
function boxColumns(src: Uint8Array, dst: Uint8Array, w: number, h: number, ch: number, r: number, sums: Int32Array): void {
  const inv = 1 / (2 * r + 1);
  const stride = w * ch;
  const lastRow = (h - 1) * stride;
  for (let i = 0; i < stride; i++) sums[i] = (r + 1) * src[i];
  for (let k = 1; k <= r; k++) {
    const row = Math.min(k * stride, lastRow);
    for (let i = 0; i < stride; i++) sums[i] += src[row + i];
  }
  for (let y = 0; y < h; y++) {
    const out = y * stride;
    const add = Math.min((y + r + 1) * stride, lastRow);
    const rem = Math.max((y - r) * stride, 0);
    for (let i = 0; i < stride; i++) {
      const s = sums[i];
      dst[out + i] = (s * inv + 0.5) | 0;
      sums[i] = s + src[add + i] - src[rem + i];
    }
  }
}

// Blurs interleaved pixels of `ch` channels in place (4 for RGBA, 1 for a mask).
export function blurChannels(data: Pixels, w: number, h: number, sigma: number, ch: number): void {
  if (w < 1 || h < 1 || !(sigma > 0)) return;
  const radii = boxBlurSizes(sigma).map((bw) => (bw - 1) / 2).filter((r) => r >= 1);
  if (radii.length === 0) return;
  const px = bytes(data);
  const scratch = new Uint8Array(w * h * ch);
  const sums = new Int32Array(w * ch);
  for (const r of radii) {
    boxRows(px, scratch, w, h, ch, r);
    boxColumns(scratch, px, w, h, ch, r, sums);
  }
}

// Blurs an RGBA buffer of w × h pixels in place; red, green, blue and alpha alike.
export function gaussianBlur(data: Pixels, w: number, h: number, sigma: number): void {
  blurChannels(data, w, h, sigma, 4);
}

// Horizontal pass over rows [y0, y1) and columns [x0, x1) of a w-wide block; neighbours past
// the block's edges take its edge pixels.
// Only the first `chans` channels of each pixel are worked on.
function boxRowsPart(
  src: Uint8Array,
  dst: Uint8Array,
  w: number,
  ch: number,
  chans: number,
  r: number,
  x0: number,
  x1: number,
  y0: number,
  y1: number,
): void {
  const inv = 1 / (2 * r + 1);
  const last = w - 1;
  for (let y = y0; y < y1; y++) {
    const row = y * w * ch;
    for (let c = 0; c < chans; c++) {
      const base = row + c;
      let s = 0;
      for (let k = x0 - r; k <= x0 + r; k++) s += src[base + (k < 0 ? 0 : k > last ? last : k) * ch];
      for (let x = x0; x < x1; x++) {
        dst[base + x * ch] = (s * inv + 0.5) | 0;
        const add = x + r + 1;
        const rem = x - r;
        s += src[base + (add < last ? add : last) * ch] - src[base + (rem > 0 ? rem : 0) * ch];
      }
    }
  }
}

// Vertical pass over rows [y0, y1) and columns [x0, x1) of a w × h block.
function boxColumnsPart(
  src: Uint8Array,
  dst: Uint8Array,
  w: number,
  h: number,
  ch: number,
  chans: number,
  r: number,
  x0: number,
  x1: number,
  y0: number,
  y1: number,
  sums: Int32Array,
): void {
  const inv = 1 / (2 * r + 1);
  const stride = w * ch;
  const i0 = x0 * ch;
  const i1 = x1 * ch;
  const lastRow = h - 1;
  sums.fill(0, i0, i1);
  for (let k = y0 - r; k <= y0 + r; k++) {
    const row = (k < 0 ? 0 : k > lastRow ? lastRow : k) * stride;
    for (let i = i0; i < i1; i++) sums[i] += src[row + i];
  }
  for (let y = y0; y < y1; y++) {
    const out = y * stride;
    const addRow = y + r + 1;
    const remRow = y - r;
    const add = (addRow < lastRow ? addRow : lastRow) * stride;
    const rem = (remRow > 0 ? remRow : 0) * stride;
    if (chans === ch) {
      for (let i = i0; i < i1; i++) {
        const s = sums[i];
        dst[out + i] = (s * inv + 0.5) | 0;
        sums[i] = s + src[add + i] - src[rem + i];
      }
      continue;
    }
    for (let c = 0; c < chans; c++) {
      for (let i = i0 + c; i < i1; i += ch) {
        const s = sums[i];
        dst[out + i] = (s * inv + 0.5) | 0;
        sums[i] = s + src[add + i] - src[rem + i];
      }
    }
  }
}

// True when every pixel's alpha is 255: a blur leaves such an alpha channel as it is.
function opaque(px: Uint8Array): boolean {
  for (let i = 3; i < px.length; i += 4) if (px[i] !== 255) return false;
  return true;
}

// The same result as `gaussianBlur` inside `want` (a rectangle of the block), computing each
// pass only where a later pass or `want` reads it. Pixels outside `want` are left undefined.
export function gaussianBlurInside(
  data: Pixels,
  w: number,
  h: number,
  sigma: number,
  want: { x: number; y: number; w: number; h: number },
): void {
  if (w < 1 || h < 1 || !(sigma > 0)) return;
  const radii = boxBlurSizes(sigma)
    .map((bw) => (bw - 1) / 2)
    .filter((r) => r >= 1);
  if (radii.length === 0) return;
  const ch = 4;
  const px = bytes(data);
  const scratch = new Uint8Array(w * h * ch);
  const sums = new Int32Array(w * ch);
  const chans = opaque(px) ? 3 : 4;
  const after = (k: number) => radii.slice(k + 1).reduce((a, b) => a + b, 0);
  const span = (start: number, len: number, grow: number, limit: number): [number, number] => [
    Math.max(0, start - grow),
    Math.min(limit, start + len + grow),
  ];
  radii.forEach((r, k) => {
    // Columns still read by the later horizontal passes; rows still read by this pass's and the
    // later vertical passes.
    const [x0, x1] = span(want.x, want.w, after(k), w);
    const [hy0, hy1] = span(want.y, want.h, after(k) + r, h);
    const [vy0, vy1] = span(want.y, want.h, after(k), h);
    boxRowsPart(px, scratch, w, ch, chans, r, x0, x1, hy0, hy1);
    boxColumnsPart(scratch, px, w, h, ch, chans, r, x0, x1, vy0, vy1, sums);
  });
}

// How far the three boxes of a sigma reach together: pixels farther from a region than this
// cannot change its blurred pixels.
export function blurReach(sigma: number): number {
  return boxBlurSizes(sigma).reduce((sum, bw) => sum + Math.max(0, (bw - 1) / 2), 0);
}
