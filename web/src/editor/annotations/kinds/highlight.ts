import type { KindModule } from "../kind";
import type { HighlightMark } from "../types";
import { boxHandles, hitBox, moveBox, normalisedBox, resizeBox } from "./shared";

export const HIGHLIGHT_OPACITY = 0.4;

export const highlightKind: KindModule<HighlightMark> = {
  type: "highlight",
  bounds: normalisedBox,
  move: moveBox,
  hitTest: (m, p, slop) => hitBox(m, p, slop),
  handles: boxHandles,
  resize: resizeBox,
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
