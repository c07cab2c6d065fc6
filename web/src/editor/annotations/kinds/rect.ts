import type { KindModule } from "../kind";
import type { RectMark } from "../types";
import { BOX_GEOMETRY, hitBox, setStroke } from "./shared";

export const rectKind: KindModule<RectMark> = {
  type: "rect",
  ...BOX_GEOMETRY,
  hitTest: (m, p, slop) => hitBox(m, p, slop + m.width / 2),
  draw(ctx, m) {
    setStroke(ctx, m);
    ctx.strokeRect(m.x, m.y, m.w, m.h);
  },
};
