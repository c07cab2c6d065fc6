import { longestSide, roundHalfUp } from "../../model/sizes";
import type { Context2D, KindModule } from "../kind";
import type { SpotlightMark } from "../types";
import { BOX_GEOMETRY, hitBox } from "./shared";

// The shape of a spotlight as a path (filled white on the renderer's mask).
export function spotlightPath(ctx: Context2D, m: SpotlightMark, dx = 0, dy = 0): void {
  ctx.beginPath();
  if (m.shape === "ellipse") ctx.ellipse(m.x + m.w / 2 - dx, m.y + m.h / 2 - dy, Math.abs(m.w / 2), Math.abs(m.h / 2), 0, 0, Math.PI * 2);
  else ctx.rect(m.x - dx, m.y - dy, m.w, m.h);
}

// The darkening is the renderer's (all spotlights together); on the stage the kind draws the
// dashed outline that shows where each spotlight is.
export const spotlightKind: KindModule<SpotlightMark> = {
  type: "spotlight",
  ...BOX_GEOMETRY,
  hitTest: hitBox,
  draw(ctx, m, target) {
    if (!target.stage) return;
    const M = longestSide(target.image);
    ctx.save();
    ctx.globalAlpha = 0.85;
    ctx.strokeStyle = "#ffffff";
    ctx.lineWidth = Math.max(2, roundHalfUp(M * 0.0025));
    ctx.setLineDash([M * 0.012, M * 0.012]);
    spotlightPath(ctx, m);
    ctx.stroke();
    ctx.restore();
  },
};
