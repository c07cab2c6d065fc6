import { distance, insideBox } from "../../model/geometry";
import { roundHalfUp } from "../../model/sizes";
import type { KindModule } from "../kind";
import type { Box, TextMark } from "../types";
import { FONT_STACK } from "./shared";

export const TEXT_LINE_HEIGHT = 1.25;

export function textLines(text: string): string[] {
  return text.split("\n");
}

// The box the stage selects and resizes: (longest line × size × 0.6) by (lines × size × 1.25).
export function textBox(m: TextMark): Box {
  const lines = textLines(m.text);
  const longest = Math.max(1, ...lines.map((l) => l.length));
  return { x: m.x, y: m.y, w: longest * m.size * 0.6, h: lines.length * m.size * TEXT_LINE_HEIGHT };
}

export function textFont(size: number): string {
  return `${size}px ${FONT_STACK}`;
}

export const textKind: KindModule<TextMark> = {
  type: "text",
  // The list's rough extent of a text (crop keeps a text while this overlaps the image).
  bounds: (m) => ({ x: m.x, y: m.y - m.size, w: m.size * Math.max(1, m.text.length), h: m.size * 2 }),
  move: (m, dx, dy) => (dx === 0 && dy === 0 ? m : { ...m, x: m.x + dx, y: m.y + dy }),
  hitTest: (m, p, slop) => insideBox(p, textBox(m), slop),
  handles(m) {
    const b = textBox(m);
    return [{ id: "text", x: b.x + b.w, y: b.y + b.h }];
  },
  // The size follows the pointer's distance from the origin, relative to the box diagonal when
  // the gesture began, between 8 and twelve times the starting size.
  resize(g) {
    if (g.handle !== "text") return g.start;
    const s0 = g.start.size;
    const b = textBox(g.start);
    const d0 = Math.hypot(b.w, b.h);
    if (!(d0 > 0)) return g.start;
    const size = roundHalfUp(Math.min(Math.max(8, (s0 * distance(g.pointer, g.start)) / d0), s0 * 12));
    return size === s0 ? g.start : { ...g.start, size };
  },
  draw(ctx, m) {
    if (m.text === "") return;
    ctx.fillStyle = m.color;
    ctx.font = textFont(m.size);
    ctx.textAlign = "left";
    ctx.textBaseline = "top";
    textLines(m.text).forEach((line, i) => ctx.fillText(line, m.x, m.y + i * TEXT_LINE_HEIGHT * m.size));
  },
};
