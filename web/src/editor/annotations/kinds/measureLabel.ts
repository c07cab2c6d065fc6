import { labelTextColour } from "../../model/colour";
import { measureLabel } from "../../model/measure";
import type { Context2D } from "../kind";
import type { ImageSize, MeasureBoxMark, MeasureLineMark } from "../types";
import { FONT_STACK } from "./shared";

// The rounded label of a measurement, filled with the mark's colour, its value bold and centred.
export function drawMeasureLabel(ctx: Context2D, m: MeasureLineMark | MeasureBoxMark, image: ImageSize): void {
  const l = measureLabel(m, image);
  const r = l.radius;
  ctx.fillStyle = m.color;
  ctx.beginPath();
  ctx.moveTo(l.x + r, l.y);
  ctx.arcTo(l.x + l.w, l.y, l.x + l.w, l.y + l.h, r);
  ctx.arcTo(l.x + l.w, l.y + l.h, l.x, l.y + l.h, r);
  ctx.arcTo(l.x, l.y + l.h, l.x, l.y, r);
  ctx.arcTo(l.x, l.y, l.x + l.w, l.y, r);
  ctx.closePath();
  ctx.fill();
  ctx.fillStyle = labelTextColour(m.color);
  ctx.font = `bold ${m.size}px ${FONT_STACK}`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(l.text, l.cx, l.cy);
}
