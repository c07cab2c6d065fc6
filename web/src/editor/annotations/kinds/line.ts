import { segmentBox } from "../../model/geometry";
import type { KindModule } from "../kind";
import type { LineMark } from "../types";
import { hitSegment, moveSegment, resizeSegment, segmentHandles } from "./shared";

export const lineKind: KindModule<LineMark> = {
  type: "line",
  bounds: segmentBox,
  move: moveSegment,
  hitTest: (m, p, slop) => hitSegment(m, p, m.width / 2, slop),
  handles: segmentHandles,
  resize: resizeSegment,
  draw(ctx, m) {
    ctx.strokeStyle = m.color;
    ctx.lineWidth = m.width;
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.beginPath();
    ctx.moveTo(m.x1, m.y1);
    ctx.lineTo(m.x2, m.y2);
    ctx.stroke();
  },
};
