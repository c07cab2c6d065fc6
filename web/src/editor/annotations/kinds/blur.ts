import { pixelRegion } from "../../model/geometry";
import { blurBorderWidth } from "../../model/sizes";
import type { KindModule } from "../kind";
import type { BlurMark } from "../types";
import { BOX_GEOMETRY, hitBox } from "./shared";

export const BLUR_BORDER_DEFAULT = "#000000";

// The pixels are the renderer's (each blur sees the earlier ones); the kind draws the border.
export const blurKind: KindModule<BlurMark> = {
  type: "blur",
  ...BOX_GEOMETRY,
  hitTest: hitBox,
  draw(ctx, m, target) {
    if (!m.border) return;
    const r = pixelRegion(m, target.image);
    if (!r) return;
    ctx.strokeStyle = m.color ?? BLUR_BORDER_DEFAULT;
    ctx.lineWidth = blurBorderWidth(target.image, target.stage);
    ctx.strokeRect(r.x, r.y, r.w, r.h);
  },
};
