import { distance } from "../../model/geometry";
import { roundHalfUp } from "../../model/sizes";
import type { KindModule } from "../kind";
import type { BadgeMark } from "../types";
import { FONT_STACK } from "./shared";

export const badgeKind: KindModule<BadgeMark> = {
  type: "badge",
  bounds: (m) => ({ x: m.x - m.size, y: m.y - m.size, w: m.size * 2, h: m.size * 2 }),
  move: (m, dx, dy) => (dx === 0 && dy === 0 ? m : { ...m, x: m.x + dx, y: m.y + dy }),
  hitTest: (m, p, slop) => distance(m, p) <= m.size + slop,
  handles: () => [],
  resize: (g) => g.start,
  draw(ctx, m, target) {
    ctx.fillStyle = m.color;
    ctx.beginPath();
    ctx.arc(m.x, m.y, Math.abs(m.size), 0, Math.PI * 2);
    ctx.fill();
    const font = target.stage ? 1.2 * m.size : roundHalfUp(1.2 * m.size);
    ctx.fillStyle = "#ffffff";
    ctx.font = `bold ${font}px ${FONT_STACK}`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(String(m.n), m.x, m.y + 0.05 * m.size);
  },
};
