// The measure marks' value text and its label box, kept inside the image.
import type { ImageSize, MeasureBoxMark, MeasureLineMark } from "../annotations/types";
import { segmentLength } from "./geometry";
import { roundHalfUp } from "./sizes";

type MeasureMark = MeasureLineMark | MeasureBoxMark;

function divisorOf(m: MeasureMark): number {
  return m.unit === "pt" && m.scale > 0 ? m.scale : 1;
}

function formatLength(value: number, unit: "px" | "pt"): string {
  if (unit === "px") return String(roundHalfUp(value));
  const tenths = roundHalfUp(value * 10);
  return tenths % 10 === 0 ? String(tenths / 10) : (tenths / 10).toFixed(1);
}

export function measureText(m: MeasureMark): string {
  const unit = m.unit === "pt" ? "pt" : "px";
  const d = divisorOf(m);
  if (m.type === "measureLine") return `${formatLength(segmentLength(m) / d, unit)} ${unit}`;
  return `${formatLength(m.w / d, unit)} \u00d7 ${formatLength(m.h / d, unit)} ${unit}`;
}

export interface MeasureLabel {
  readonly text: string;
  // Centre of the label and its rounded box.
  readonly cx: number;
  readonly cy: number;
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
  readonly radius: number;
}

// The label's width follows a fixed estimate per character, whatever the real glyphs.
export function estimateLabelWidth(text: string, size: number): number {
  let units = 0;
  for (const ch of text) units += ch === " " || ch === "." ? 0.28 : ch === "\u00d7" ? 0.62 : 0.56;
  return units * size;
}

function clampCentre(c: number, half: number, limit: number): number {
  if (limit < half * 2) return limit / 2;
  return Math.min(Math.max(c, half), limit - half);
}

export function measureLabel(m: MeasureMark, image: ImageSize): MeasureLabel {
  const text = measureText(m);
  const s = m.size;
  const w = estimateLabelWidth(text, s) + 0.9 * s;
  const h = 1.85 * s;
  const [cx0, cy0] = m.type === "measureLine" ? [(m.x1 + m.x2) / 2, (m.y1 + m.y2) / 2] : [m.x + m.w / 2, m.y + m.h];
  const cx = clampCentre(cx0, w / 2, image.width);
  const cy = clampCentre(cy0, h / 2, image.height);
  return { text, cx, cy, x: cx - w / 2, y: cy - h / 2, w, h, radius: Math.max(0, Math.min(h / 2, 0.5 * s)) };
}
