// What the stage draws over the marks: the selection halo, the handles and the crop overlay. The
// marks themselves are the renderer's (one drawing code for the stage and the compositor).
import { KINDS, kindOf, textBox, type Context2D } from "../annotations";
import type { Annotation, Box, ImageSize } from "../annotations/types";
import { SELECTION_COLOUR } from "../model/options";
import { handleRadius, longestSide, roundHalfUp } from "../model/sizes";
import { cropHandles } from "./cropRect";

const HALO_OPACITY = 0.35;

function dashedBox(ctx: Context2D, b: Box, width: number): void {
  ctx.setLineDash([width * 3, width * 2]);
  ctx.strokeRect(b.x, b.y, b.w, b.h);
  ctx.setLineDash([]);
}

// The selected mark's halo in the selection colour. `px` is one screen pixel in image pixels.
export function drawHalo(ctx: Context2D, m: Annotation, image: ImageSize, px: number): void {
  ctx.save();
  ctx.strokeStyle = SELECTION_COLOUR;
  ctx.fillStyle = SELECTION_COLOUR;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  ctx.globalAlpha = HALO_OPACITY;
  switch (m.type) {
    case "arrow":
    case "line":
    case "measureLine": {
      ctx.lineWidth = m.width * (m.type === "measureLine" ? 3 : 2.2);
      ctx.beginPath();
      ctx.moveTo(m.x1, m.y1);
      ctx.lineTo(m.x2, m.y2);
      ctx.stroke();
      break;
    }
    case "rect":
    case "measureBox":
      ctx.lineWidth = m.width * (m.type === "measureBox" ? 3 : 2.2);
      ctx.strokeRect(m.x, m.y, m.w, m.h);
      break;
    case "ellipse":
      ctx.lineWidth = m.width * 2.2;
      ctx.beginPath();
      ctx.ellipse(m.x + m.w / 2, m.y + m.h / 2, m.w / 2, m.h / 2, 0, 0, Math.PI * 2);
      ctx.stroke();
      break;
    case "badge":
      ctx.globalAlpha = 0.6;
      ctx.lineWidth = Math.max(2 * px, m.size * 0.12);
      ctx.beginPath();
      ctx.arc(m.x, m.y, m.size * 1.25, 0, Math.PI * 2);
      ctx.stroke();
      break;
    case "highlight":
    case "blur":
      ctx.globalAlpha = 1;
      ctx.lineWidth = 2 * px;
      dashedBox(ctx, m, 2 * px);
      break;
    case "text": {
      ctx.globalAlpha = 1;
      ctx.lineWidth = 2 * px;
      dashedBox(ctx, textBox(m), 2 * px);
      break;
    }
    case "spotlight": {
      // The selected spotlight's outline turns solid in the selection colour.
      ctx.globalAlpha = 1;
      ctx.lineWidth = Math.max(2, roundHalfUp(longestSide(image) * 0.0025));
      ctx.beginPath();
      if (m.shape === "ellipse") ctx.ellipse(m.x + m.w / 2, m.y + m.h / 2, m.w / 2, m.h / 2, 0, 0, Math.PI * 2);
      else ctx.rect(m.x, m.y, m.w, m.h);
      ctx.stroke();
      break;
    }
  }
  ctx.restore();
}

export function drawHandles(ctx: Context2D, m: Annotation, image: ImageSize, px: number): void {
  const r = handleRadius(image) / 2;
  ctx.save();
  ctx.fillStyle = "#ffffff";
  ctx.strokeStyle = SELECTION_COLOUR;
  ctx.lineWidth = 2 * px;
  for (const h of kindOf(KINDS, m).handles(m)) {
    ctx.beginPath();
    ctx.arc(h.x, h.y, r, 0, Math.PI * 2);
    ctx.fill();
    ctx.stroke();
  }
  ctx.restore();
}

// Outside the rectangle the image darkens; the rectangle gets its border and eight handles.
export function drawCropOverlay(ctx: Context2D, r: Box, image: ImageSize, px: number, handles: boolean): void {
  ctx.save();
  ctx.fillStyle = "rgba(0, 0, 0, 0.5)";
  ctx.beginPath();
  ctx.rect(0, 0, image.width, image.height);
  ctx.rect(r.x, r.y, r.w, r.h);
  ctx.fill("evenodd");
  ctx.strokeStyle = SELECTION_COLOUR;
  ctx.lineWidth = Math.max(2, longestSide(image) * 0.003);
  ctx.strokeRect(r.x, r.y, r.w, r.h);
  if (handles) {
    const s = handleRadius(image);
    ctx.fillStyle = "#ffffff";
    ctx.lineWidth = 2 * px;
    for (const h of cropHandles(r)) {
      ctx.fillRect(h.x - s / 2, h.y - s / 2, s, s);
      ctx.strokeRect(h.x - s / 2, h.y - s / 2, s, s);
    }
  }
  ctx.restore();
}
