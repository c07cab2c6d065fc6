import type { KindModule } from "../kind";
import type { EllipseMark } from "../types";
import { BOX_GEOMETRY, setStroke } from "./shared";

export const ellipseKind: KindModule<EllipseMark> = {
  type: "ellipse",
  ...BOX_GEOMETRY,
  // Inside the ellipse grown by the slop and half the stroke.
  hitTest(m, p, slop) {
    const grow = slop + m.width / 2;
    const rx = m.w / 2 + grow;
    const ry = m.h / 2 + grow;
    const dx = (p.x - (m.x + m.w / 2)) / rx;
    const dy = (p.y - (m.y + m.h / 2)) / ry;
    return dx * dx + dy * dy <= 1;
  },
  draw(ctx, m) {
    setStroke(ctx, m);
    ctx.beginPath();
    // A mark read from a file may carry a negative side; the canvas refuses negative radii.
    ctx.ellipse(m.x + m.w / 2, m.y + m.h / 2, Math.abs(m.w / 2), Math.abs(m.h / 2), 0, 0, Math.PI * 2);
    ctx.stroke();
  },
};
