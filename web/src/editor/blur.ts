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

// Every row of `src` into `dst`, averaged over 2r + 1 neighbours.
function boxRows(src: Pixels, dst: Pixels, w: number, h: number, ch: number, r: number): void {
  const inv = 1 / (2 * r + 1);
  const sums = new Float64Array(ch);
  const last = w - 1;
  for (let y = 0; y < h; y++) {
    const row = y * w * ch;
    for (let c = 0; c < ch; c++) {
      let s = (r + 1) * src[row + c];
      for (let i = 1; i <= r; i++) s += src[row + Math.min(i, last) * ch + c];
      sums[c] = s;
    }
    for (let x = 0; x < w; x++) {
      const add = row + Math.min(x + r + 1, last) * ch;
      const rem = row + Math.max(x - r, 0) * ch;
      const out = row + x * ch;
      for (let c = 0; c < ch; c++) {
        dst[out + c] = (sums[c] * inv + 0.5) | 0;
        sums[c] += src[add + c] - src[rem + c];
      }
    }
  }
}

// Every column of `src` into `dst`, walking the rows in order so memory is read sequentially.
function boxColumns(src: Pixels, dst: Pixels, w: number, h: number, ch: number, r: number, sums: Float64Array): void {
  const inv = 1 / (2 * r + 1);
  const stride = w * ch;
  const lastRow = (h - 1) * stride;
  for (let i = 0; i < stride; i++) {
    let s = (r + 1) * src[i];
    for (let k = 1; k <= r; k++) s += src[Math.min(k * stride, lastRow) + i];
    sums[i] = s;
  }
  for (let y = 0; y < h; y++) {
    const out = y * stride;
    const add = Math.min((y + r + 1) * stride, lastRow);
    const rem = Math.max((y - r) * stride, 0);
    for (let i = 0; i < stride; i++) {
      dst[out + i] = (sums[i] * inv + 0.5) | 0;
      sums[i] += src[add + i] - src[rem + i];
    }
  }
}

// Blurs interleaved pixels of `ch` channels in place (4 for RGBA, 1 for a mask).
export function blurChannels(data: Pixels, w: number, h: number, sigma: number, ch: number): void {
  if (w < 1 || h < 1 || !(sigma > 0)) return;
  const radii = boxBlurSizes(sigma).map((bw) => (bw - 1) / 2).filter((r) => r >= 1);
  if (radii.length === 0) return;
  const scratch = new Uint8Array(w * h * ch);
  const sums = new Float64Array(w * ch);
  for (const r of radii) {
    boxRows(data, scratch, w, h, ch, r);
    boxColumns(scratch, data, w, h, ch, r, sums);
  }
}

// Blurs an RGBA buffer of w × h pixels in place; red, green, blue and alpha alike.
export function gaussianBlur(data: Pixels, w: number, h: number, sigma: number): void {
  blurChannels(data, w, h, sigma, 4);
}

// How far a blur of this sigma reaches: the sum of the three box radii.
export function blurReach(sigma: number): number {
  return boxBlurSizes(sigma).reduce((sum, bw) => sum + Math.max(0, (bw - 1) / 2), 0);
}
