// The update badge: a filled red dot with a white ring in the top-right corner of the icon,
// drawn on a copy of its RGBA pixels whatever the icon's size.
export interface BadgeGeometry {
  r: number;
  t: number;
  cx: number;
  cy: number;
}

// Rounds to the nearest integer, halves upwards.
function round(x: number): number {
  return Math.floor(x + 0.5);
}

export function badgeGeometry(width: number, height: number): BadgeGeometry {
  const r = Math.max(2, round(0.22 * Math.min(width, height)));
  const t = Math.max(1, round(0.28 * r));
  return { r, t, cx: width - r - 1, cy: r + 1 };
}

const WHITE = [255, 255, 255, 255] as const;
const RED = [255, 59, 48, 255] as const;

export function drawBadge(rgba: Uint8Array, width: number, height: number): Uint8Array {
  const out = new Uint8Array(rgba);
  const { r, t, cx, cy } = badgeGeometry(width, height);
  for (let y = Math.max(0, cy - r); y <= Math.min(height - 1, cy + r); y++) {
    for (let x = Math.max(0, cx - r); x <= Math.min(width - 1, cx + r); x++) {
      const d = Math.hypot(x - cx, y - cy);
      if (d > r) continue;
      const colour = d > r - t ? WHITE : RED;
      out.set(colour, (y * width + x) * 4);
    }
  }
  return out;
}

export function base64ToBytes(text: string): Uint8Array {
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let bin = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    bin += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(bin);
}
