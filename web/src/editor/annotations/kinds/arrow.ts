import { arrowHead, taperBody } from "../../model/geometry";
import type { Context2D, KindModule } from "../kind";
import type { ArrowMark } from "../types";
import { hitSegment, SEGMENT_GEOMETRY, setStroke } from "./shared";

function drawArrow(ctx: Context2D, m: ArrowMark): void {
  const style = m.style ?? "classic";
  setStroke(ctx, m);
  ctx.fillStyle = m.color;
  if (style === "taper") {
    const body = taperBody(m, m.width);
    if (body) {
      ctx.beginPath();
      body.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
      ctx.closePath();
      ctx.fill();
    }
  } else {
    ctx.beginPath();
    ctx.moveTo(m.x1, m.y1);
    ctx.lineTo(m.x2, m.y2);
    ctx.stroke();
  }
  const head = arrowHead(m, m.width, style);
  ctx.beginPath();
  ctx.moveTo(head.left.x, head.left.y);
  ctx.lineTo(head.tip.x, head.tip.y);
  ctx.lineTo(head.right.x, head.right.y);
  if (head.filled) {
    ctx.closePath();
    ctx.fill();
  } else {
    ctx.stroke();
  }
}

export const arrowKind: KindModule<ArrowMark> = {
  type: "arrow",
  ...SEGMENT_GEOMETRY,
  hitTest: (m, p, slop) => hitSegment(m, p, m.width / 2, slop),
  draw: (ctx, m) => drawArrow(ctx, m),
};
