// Every kind of mark, by its `type`: the stage, the compositor and the list operations reach a
// kind's behaviour only through this table.
import type { KindTable } from "./kind";
import { arrowKind } from "./kinds/arrow";
import { badgeKind } from "./kinds/badge";
import { blurKind } from "./kinds/blur";
import { ellipseKind } from "./kinds/ellipse";
import { highlightKind } from "./kinds/highlight";
import { lineKind } from "./kinds/line";
import { measureBoxKind } from "./kinds/measureBox";
import { measureLineKind } from "./kinds/measureLine";
import { rectKind } from "./kinds/rect";
import { spotlightKind } from "./kinds/spotlight";
import { textKind } from "./kinds/text";

export const KINDS: KindTable = {
  arrow: arrowKind,
  line: lineKind,
  rect: rectKind,
  ellipse: ellipseKind,
  blur: blurKind,
  highlight: highlightKind,
  spotlight: spotlightKind,
  badge: badgeKind,
  text: textKind,
  measureLine: measureLineKind,
  measureBox: measureBoxKind,
};

export { kindOf } from "./kind";
export type { Context2D, DrawTarget, Handle, HandleId, KindModule, KindTable, ResizeGesture } from "./kind";
export { textBox, textLines, TEXT_LINE_HEIGHT, textFont } from "./kinds/text";
export { FONT_STACK } from "./kinds/shared";
