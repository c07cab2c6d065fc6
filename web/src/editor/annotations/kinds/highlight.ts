import type { KindModule } from "../kind";
import type { HighlightMark } from "../types";
import { BOX_GEOMETRY, hitBox } from "./shared";

export const HIGHLIGHT_OPACITY = 0.4;

export const highlightKind: KindModule<HighlightMark> = {
  type: "highlight",
  ...BOX_GEOMETRY,
  hitTest: hitBox,
  draw(ctx, m) {
    if (!(m.w >= 1 && m.h >= 1)) return;
    ctx.save();
    ctx.globalAlpha = HIGHLIGHT_OPACITY;
    ctx.globalCompositeOperation = "multiply";
    ctx.fillStyle = m.color;
    ctx.fillRect(m.x, m.y, m.w, m.h);
    ctx.restore();
  },
};
