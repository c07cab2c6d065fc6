// The stage: the active capture at a fitted or zoomed scale with its marks over it; creating,
// selecting, moving, resizing, nudging, duplicating and deleting marks, editing texts in place,
// the crop rectangle with its bar, and the eyedropper.
//
// Drawing: one canvas the size of the viewport (never the size of the zoomed image), redrawn on
// the next animation frame after a change. Two more canvases of that size keep what a drag does
// not change: the image scaled to the view, and that picture with every mark that is not being
// dragged; a frame copies the second in one call and draws only the dragged mark, the halo and
// the handles over it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { X, ZoomIn, ZoomOut } from "lucide-react";
import { isTypingTarget } from "../../input/keys";
import { translate } from "../../shell/i18n";
import type { Annotation, Box, ImageSize, Point, TextMark } from "../annotations/types";
import { FONT_STACK, TEXT_LINE_HEIGHT } from "../annotations";
import { createsOnPress } from "../model/create";
import { annotationId, deleteAnnotation, duplicateAnnotation, moveAnnotation, replaceAnnotation } from "../model/list";
import type { EditorTool, ToolOptions } from "../model/options";
import { cropDrag, cropPress, cropRelease, fullRect, type CropGesture } from "./cropRect";
import { finishDrawing, gestureMark, selectPress, type MarkGesture } from "./gesture";
import { createNudgeGrouper } from "./history";
import { createMarksLayer } from "./marksLayer";
import { stageKey } from "./stageKeys";
import { drawCropOverlay, drawHalo, drawHandles } from "./stagePaint";
import { useDecodedImage, type Decoded } from "./useDecodedImage";
import { clampToImage, contentSize, imageTransform, padding, toImage, type View } from "./viewGeometry";
import {
  anchoredScroll,
  canZoomIn,
  canZoomOut,
  fitScale,
  percentButton,
  percentLabel,
  shownScale,
  wheelZoom,
  zoomIn,
  zoomOut,
} from "./zoom";

export type ListChange = readonly Annotation[] | ((current: readonly Annotation[]) => readonly Annotation[]);

export interface StageProps {
  image: string;
  tool: EditorTool;
  options: ToolOptions;
  scale: number; // the capture's scale, 1 when missing or not positive
  annotations: readonly Annotation[];
  keyboard: boolean; // off while a dialog is open
  onChange(change: ListChange): void;
  onMutateStart(): void; // record an undo step
  onCrop(x: number, y: number, w: number, h: number): void;
  eyedropper: boolean;
  onPick(color: string): void;
}

// Room the crop bar takes (CSS pixels), so it stays inside the scrolled area.
const CROP_BAR_ROOM = { w: 150, h: 42 };

type Gesture =
  | { kind: "mark"; g: MarkGesture; recorded: boolean; last: Point }
  | { kind: "crop"; g: CropGesture }
  | null;

function hex2(n: number): string {
  return n.toString(16).padStart(2, "0");
}

// The colour of one image pixel, without the marks.
function pixelColour(d: Decoded, p: Point): string | null {
  const x = Math.floor(p.x);
  const y = Math.floor(p.y);
  if (x < 0 || y < 0 || x >= d.width || y >= d.height) return null;
  const c = document.createElement("canvas");
  c.width = 1;
  c.height = 1;
  const ctx = c.getContext("2d", { willReadFrequently: true });
  if (!ctx) return null;
  ctx.drawImage(d.bitmap, -x, -y);
  const px = ctx.getImageData(0, 0, 1, 1).data;
  return `#${hex2(px[0])}${hex2(px[1])}${hex2(px[2])}`;
}

// Marks whose drawing depends on the marks around them (pixels under a blur, the shared dimming
// of spotlights) are drawn with the others, never on their own.
function drawsAlone(m: Annotation): boolean {
  return m.type !== "blur" && m.type !== "spotlight";
}

// Frame times for the benchmark, kept only when the page asks for them.
// Whether two lists hold the same items, in the same order.
function sameItems(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

// An offscreen canvas of the given size, cleared, with its context at the identity transform
// (null where the canvas has no 2D context).
function clearedContext(c: HTMLCanvasElement, w: number, h: number): CanvasRenderingContext2D | null {
  if (c.width !== w || c.height !== h) {
    c.width = w;
    c.height = h;
  }
  const ctx = c.getContext("2d");
  if (!ctx) return null;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, w, h);
  return ctx;
}

function frameSink(): number[] | null {
  const sink = (globalThis as { __cvlStageFrameTimes?: unknown }).__cvlStageFrameTimes;
  return Array.isArray(sink) ? (sink as number[]) : null;
}

export function Stage(props: StageProps) {
  const decoded = useDecodedImage(props.image);
  const image: ImageSize | null = decoded ? { width: decoded.width, height: decoded.height } : null;

  const viewportRef = useRef<HTMLDivElement | null>(null);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const baseRef = useRef<HTMLCanvasElement | null>(null);
  const pictureRef = useRef<HTMLCanvasElement | null>(null);
  const textRef = useRef<HTMLTextAreaElement | null>(null);

  const [viewport, setViewport] = useState({ width: 0, height: 0 });
  const [z, setZ] = useState(1);
  const [scroll, setScroll] = useState({ left: 0, top: 0 });
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [crop, setCrop] = useState<Box | null>(null);
  const [cropBar, setCropBar] = useState(false);

  const gesture = useRef<Gesture>(null);
  const live = useRef<Annotation | null>(null); // the mark being drawn, moved or resized
  const mods = useRef({ shift: false, alt: false });
  const nudges = useMemo(() => createNudgeGrouper(), []);
  const lastNudged = useRef<readonly Annotation[] | null>(null);
  const layer = useMemo(() => createMarksLayer(), []);

  const fit = image ? fitScale(viewport, image) : 1;
  const scale = shownScale(fit, z);
  const view: View | null = image ? { viewport, image, scale, scroll } : null;

  // The newest values for event handlers and the frame callback.
  const latest = useRef({ props, view, decoded, selectedId, editingId, crop, cropBar, z, fit });
  latest.current = { props, view, decoded, selectedId, editingId, crop, cropBar, z, fit };

  // ---- drawing ----------------------------------------------------------------------------
  const frame = useRef(0);
  const base = useRef<{ key: unknown[]; marks: readonly Annotation[] } | null>(null);
  const picture = useRef<unknown[] | null>(null);

  const paint = useCallback(() => {
    frame.current = 0;
    const t0 = performance.now();
    const { props: p, view: v, decoded: d, selectedId: sel, editingId: edit, crop: cr, cropBar: bar } = latest.current;
    const canvas = canvasRef.current;
    if (!canvas || !v || !d) return;
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(v.viewport.width * dpr));
    const h = Math.max(1, Math.round(v.viewport.height * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    const t = imageTransform(v, dpr);
    const cur = live.current;
    const separate = cur && drawsAlone(cur) ? cur : null;
    const shown = cur && !separate ? withMark(p.annotations, cur) : p.annotations;
    const baseMarks = shown.filter((m) => m !== separate && m.id !== separate?.id && m.id !== edit);

    // The image scaled to the view, redrawn only when the view changes: scaling the whole
    // picture down is the costliest call of a frame.
    const key = [d, w, h, ...t];
    let pic = pictureRef.current;
    if (!pic) pic = pictureRef.current = document.createElement("canvas");
    if (!picture.current || !sameItems(picture.current, key)) {
      const pctx = clearedContext(pic, w, h);
      if (!pctx) return;
      pctx.setTransform(...t);
      pctx.imageSmoothingEnabled = true;
      pctx.drawImage(d.bitmap, 0, 0);
      picture.current = key;
      base.current = null;
    }

    // The picture and the still marks, redrawn only when they or the view change.
    let b = baseRef.current;
    if (!b) b = baseRef.current = document.createElement("canvas");
    const prev = base.current;
    const fresh = prev !== null && sameItems(prev.key, key) && sameItems(prev.marks, baseMarks);
    if (!fresh) {
      const bctx = clearedContext(b, w, h);
      if (!bctx) return;
      bctx.drawImage(pic, 0, 0);
      bctx.setTransform(...t);
      layer.draw(bctx, d.bitmap, v.image, baseMarks, true);
      base.current = { key, marks: baseMarks };
    }

    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, w, h);
    ctx.drawImage(b, 0, 0);
    ctx.setTransform(...t);
    if (separate) layer.draw(ctx, d.bitmap, v.image, [separate], false);
    const px = 1 / v.scale;
    const selected = sel ? (cur && cur.id === sel ? cur : p.annotations.find((m) => m.id === sel)) : null;
    if (selected && p.tool === "select" && selected.id !== edit) {
      drawHalo(ctx, selected, v.image, px);
      drawHandles(ctx, selected, v.image, px);
    }
    if (cr && p.tool === "crop") drawCropOverlay(ctx, cr, v.image, px, bar || gesture.current?.kind !== "crop");
    const sink = frameSink();
    if (sink) sink.push(performance.now() - t0);
  }, [layer]);

  const requestPaint = useCallback(() => {
    if (!frame.current) frame.current = requestAnimationFrame(paint);
  }, [paint]);

  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  useLayoutEffect(() => {
    requestPaint();
  });

  // ---- viewport size and scrolling --------------------------------------------------------
  // The scrolled area's own client size, which shrinks when scroll bars show.
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const measure = () => setViewport({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const onScroll = () => {
    const el = scrollRef.current;
    if (el) setScroll({ left: el.scrollLeft, top: el.scrollTop });
  };

  // A new image (another capture or a crop) starts at the fit with nothing selected.
  useEffect(() => {
    setZ(1);
    setSelectedId(null);
    setEditingId(null);
    live.current = null;
    gesture.current = null;
  }, [props.image]);

  // Changing tool ends a text edit, deselects unless the tool is select, and sets up or removes
  // the crop rectangle.
  const imageKey = image ? `${image.width}x${image.height}` : "";
  useEffect(() => {
    endEditing();
    if (props.tool !== "select") setSelectedId(null);
    if (props.tool === "crop" && image) {
      setCrop(fullRect(image));
      setCropBar(true);
    } else {
      setCrop(null);
      setCropBar(false);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.tool, imageKey]);

  // Zoom to `nextZ`, keeping the viewport point `anchor` over the same image point.
  const zoomTo = useCallback((nextZ: number, anchor?: Point, toTopLeft = false) => {
    const { view: v, fit: f } = latest.current;
    const el = scrollRef.current;
    if (!v || !el) return;
    const after = shownScale(f, nextZ);
    setZ(nextZ);
    if (toTopLeft) {
      requestAnimationFrame(() => el.scrollTo(0, 0));
      return;
    }
    const a = anchor ?? { x: v.viewport.width / 2, y: v.viewport.height / 2 };
    const next = anchoredScroll(
      { left: el.scrollLeft, top: el.scrollTop },
      a,
      padding(v),
      padding({ ...v, scale: after }),
      v.scale,
      after,
    );
    // The content grows with the new scale first; scroll once it has.
    requestAnimationFrame(() => el.scrollTo(next.left, next.top));
  }, []);

  // Ctrl (or Cmd) + wheel zooms around the pointer; the page's own zoom never runs.
  useEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey && !e.metaKey) return;
      e.preventDefault();
      const r = el.getBoundingClientRect();
      const nextZ = wheelZoom(latest.current.z, e.deltaY);
      if (nextZ !== latest.current.z) zoomTo(nextZ, { x: e.clientX - r.left, y: e.clientY - r.top });
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [zoomTo]);

  // ---- text editing -----------------------------------------------------------------------
  function endEditing(): void {
    const id = latest.current.editingId;
    if (!id) return;
    setEditingId(null);
    latest.current.props.onChange((list) => {
      const m = list.find((a) => a.id === id);
      return m && m.type === "text" && m.text.trim() === "" ? deleteAnnotation(list, id) : list;
    });
  }

  useEffect(() => {
    if (editingId) textRef.current?.focus();
  }, [editingId]);

  // ---- pointer ----------------------------------------------------------------------------
  const pointerImagePoint = (e: { clientX: number; clientY: number }): Point | null => {
    const v = latest.current.view;
    const el = scrollRef.current;
    if (!v || !el) return null;
    const r = el.getBoundingClientRect();
    const p = toImage({ ...v, scroll: { left: el.scrollLeft, top: el.scrollTop } }, { x: e.clientX - r.left, y: e.clientY - r.top });
    return clampToImage(p, v.image);
  };

  const dragContext = () => {
    const { props: p, view: v } = latest.current;
    return { image: v!.image, options: p.options, scale: p.scale, marks: p.annotations, mods: mods.current };
  };

  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    const { props: p, view: v, decoded: d, selectedId: sel, crop: cr } = latest.current;
    const at = pointerImagePoint(e);
    if (!v || !d || !at) return;
    if ((e.target as HTMLElement).closest(".ed-text-edit, .ed-crop-bar")) return;
    e.preventDefault();
    scrollRef.current?.focus({ preventScroll: true });
    mods.current = { shift: e.shiftKey, alt: e.altKey };
    const px = 1 / v.scale;

    if (p.eyedropper) {
      const colour = pixelColour(d, at);
      if (colour) p.onPick(colour);
      return;
    }
    if (latest.current.editingId) {
      // A click while a text is edited only ends that edit.
      endEditing();
      return;
    }
    if (p.tool === "crop") {
      gesture.current = { kind: "crop", g: cropPress(cr, at, 12 * px, v.image) };
      setCropBar(false);
      e.currentTarget.setPointerCapture(e.pointerId);
      return;
    }
    if (p.tool === "select") {
      const selected = sel ? (p.annotations.find((m) => m.id === sel) ?? null) : null;
      const g = selectPress(at, { image: v.image, marks: p.annotations, selected, px });
      if (!g) {
        setSelectedId(null);
        return;
      }
      setSelectedId(g.start.id);
      gesture.current = { kind: "mark", g, recorded: false, last: at };
      e.currentTarget.setPointerCapture(e.pointerId);
      return;
    }
    // Drawing tools: the press records an undo step; a mark discarded at the release leaves a
    // step equal to the current state, which undo skips.
    nudges.reset();
    p.onMutateStart();
    const g: MarkGesture = { kind: "draw", tool: p.tool, from: at, id: annotationId() };
    if (createsOnPress(p.tool)) {
      const mark = gestureMark(g, at, dragContext());
      if (!mark) return;
      p.onChange((list) => [...list, mark]);
      if (mark.type === "text") setEditingId(mark.id);
      return;
    }
    gesture.current = { kind: "mark", g, recorded: true, last: at };
    live.current = gestureMark(g, at, dragContext());
    e.currentTarget.setPointerCapture(e.pointerId);
    requestPaint();
  };

  const dragTo = (at: Point) => {
    const g = gesture.current;
    const v = latest.current.view;
    if (!g || !v) return;
    if (g.kind === "crop") {
      setCrop(cropDrag(g.g, at, v.image));
      return;
    }
    g.last = at;
    if (!g.recorded) {
      // A move or resize records its step at the first movement; a plain click records nothing.
      if (g.g.kind === "move" && at.x === g.g.from.x && at.y === g.g.from.y) return;
      g.recorded = true;
      nudges.reset();
      latest.current.props.onMutateStart();
    }
    live.current = gestureMark(g.g, at, dragContext());
    requestPaint();
  };

  const onPointerMove = (e: React.PointerEvent<HTMLDivElement>) => {
    if (!gesture.current) return;
    mods.current = { shift: e.shiftKey, alt: e.altKey };
    const at = pointerImagePoint(e);
    if (at) dragTo(at);
  };

  const onPointerUp = (e: React.PointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    if (!g) return;
    gesture.current = null;
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    const p = latest.current.props;
    if (g.kind === "crop") {
      const v = latest.current.view;
      const at = pointerImagePoint(e);
      const r = v && at ? cropDrag(g.g, at, v.image) : latest.current.crop;
      const kept = r ? cropRelease(g.g, r) : null;
      setCrop(kept);
      setCropBar(kept !== null);
      return;
    }
    const mark = live.current;
    live.current = null;
    if (g.g.kind === "draw") {
      p.onChange((list) => finishDrawing(list, mark));
    } else if (mark && g.recorded) {
      p.onChange((list) => replaceAnnotation(list, mark));
    }
    requestPaint();
  };

  const onDoubleClick = (e: React.MouseEvent<HTMLDivElement>) => {
    const { props: p, view: v } = latest.current;
    const at = pointerImagePoint(e);
    if (p.tool !== "select" || !v || !at) return;
    const g = selectPress(at, { image: v.image, marks: p.annotations, selected: null, px: 1 / v.scale });
    if (!g || g.start.type !== "text") return;
    nudges.reset();
    p.onMutateStart();
    setSelectedId(g.start.id);
    setEditingId(g.start.id);
  };

  // Shift and Alt pressed or released during a measurement re-evaluate it at the last point.
  useEffect(() => {
    const onMods = (e: KeyboardEvent) => {
      const g = gesture.current;
      if (!g || g.kind !== "mark" || g.g.kind !== "draw") return;
      mods.current = { shift: e.shiftKey, alt: e.altKey };
      live.current = gestureMark(g.g, g.last, dragContext());
      requestPaint();
    };
    window.addEventListener("keydown", onMods, true);
    window.addEventListener("keyup", onMods, true);
    return () => {
      window.removeEventListener("keydown", onMods, true);
      window.removeEventListener("keyup", onMods, true);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [requestPaint]);

  // ---- keys -------------------------------------------------------------------------------
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { props: p, view: v, selectedId: sel, editingId: edit, crop: cr } = latest.current;
      const selected = sel && p.tool === "select" ? (p.annotations.find((m) => m.id === sel) ?? null) : null;
      const cmd = stageKey(
        { key: e.key, ctrlKey: e.ctrlKey, metaKey: e.metaKey, altKey: e.altKey, shiftKey: e.shiftKey, typing: isTypingTarget(e.target) },
        { keyboard: p.keyboard, editing: edit !== null, hasCrop: cr !== null && p.tool === "crop", selected: selected !== null },
      );
      if (!cmd || !v) return;
      e.preventDefault();
      switch (cmd.kind) {
        case "cropEscape":
          // Back to the whole image, or no rectangle when it already was.
          setCrop((c) => (c && (c.x > 0 || c.y > 0 || c.w < v.image.width || c.h < v.image.height) ? fullRect(v.image) : null));
          setCropBar(true);
          return;
        case "deselect":
          setSelectedId(null);
          return;
        case "duplicate": {
          nudges.reset();
          p.onMutateStart();
          const copy = duplicateAnnotation(selected!, v.image, p.annotations);
          p.onChange((list) => [...list, copy]);
          setSelectedId(copy.id);
          return;
        }
        case "delete":
          nudges.reset();
          p.onMutateStart();
          p.onChange((list) => deleteAnnotation(list, selected!.id));
          setSelectedId(null);
          return;
        case "nudge": {
          // Any other change since the last nudge (an undo, say) ends the group.
          if (p.annotations !== lastNudged.current) nudges.reset();
          if (nudges.startsStep("stage", selected!.id, Date.now())) p.onMutateStart();
          const id = selected!.id;
          p.onChange((list) => {
            const m = list.find((a) => a.id === id);
            const next = m ? replaceAnnotation(list, moveAnnotation(m, cmd.dx, cmd.dy)) : list;
            lastNudged.current = next;
            return next;
          });
          return;
        }
      }
    };
    // Before the page's own keys: an arrow used here must not also change the capture.
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [nudges]);

  // ---- layout -----------------------------------------------------------------------------
  const content = view ? contentSize(view) : { width: 0, height: 0 };
  const pad = view ? padding(view) : { x: 0, y: 0 };
  const editing = editingId ? (props.annotations.find((m) => m.id === editingId && m.type === "text") as TextMark | undefined) : undefined;

  const onTextKey = (e: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      endEditing();
    }
  };

  return (
    <div
      className="ed-stage"
      ref={viewportRef}
      data-ready={image ? "1" : "0"}
      data-scale={scale}
      data-pad-x={pad.x - scroll.left}
      data-pad-y={pad.y - scroll.top}
      data-marks={props.annotations.length}
    >
      <canvas className="ed-canvas" ref={canvasRef} style={{ width: `${viewport.width}px`, height: `${viewport.height}px` }} aria-label={translate("canvas.imageAlt")} role="img" />
      <div
        className={"ed-scroll" + (props.tool === "select" && !props.eyedropper ? " ed-cursor-move" : " ed-cursor-cross")}
        ref={scrollRef}
        tabIndex={-1}
        onScroll={onScroll}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onDoubleClick={onDoubleClick}
      >
        <div className="ed-content" style={{ width: `${content.width}px`, height: `${content.height}px` }}>
          {editing && (
            <textarea
              ref={textRef}
              className="ed-text-edit"
              value={editing.text}
              spellCheck={false}
              style={{
                left: `${pad.x + editing.x * scale}px`,
                top: `${pad.y + editing.y * scale}px`,
                color: editing.color,
                fontSize: `${editing.size * scale}px`,
                fontFamily: FONT_STACK,
                lineHeight: TEXT_LINE_HEIGHT,
                minWidth: `${Math.max(2, editing.size * scale)}px`,
              }}
              rows={Math.max(1, editing.text.split("\n").length)}
              cols={Math.max(1, ...editing.text.split("\n").map((l) => l.length + 1))}
              onChange={(e) => {
                const text = e.target.value;
                props.onChange((list) => {
                  const m = list.find((a) => a.id === editing.id);
                  return m && m.type === "text" ? replaceAnnotation(list, { ...m, text }) : list;
                });
              }}
              onBlur={endEditing}
              onKeyDown={onTextKey}
            />
          )}
          {crop && cropBar && props.tool === "crop" && (
            <div
              className="ed-crop-bar"
              style={{
                // Measured from the right so the bar never widens the scrolled area.
                right: `${Math.max(0, Math.min(content.width - CROP_BAR_ROOM.w, content.width - pad.x - (crop.x + crop.w) * scale))}px`,
                // Kept inside the stage when the rectangle reaches its bottom.
                top: `${Math.min(pad.y + (crop.y + crop.h) * scale, content.height - CROP_BAR_ROOM.h)}px`,
              }}
            >
              <button
                type="button"
                className="ed-crop-apply"
                onClick={() => {
                  const r = crop;
                  setCrop(null);
                  props.onCrop(r.x, r.y, r.w, r.h);
                }}
              >
                {translate("canvas.cropApply")}
              </button>
              <button type="button" className="ed-crop-cancel" aria-label={translate("common.cancel")} title={translate("common.cancel")} onClick={() => setCrop(null)}>
                <X size={14} aria-hidden />
              </button>
            </div>
          )}
        </div>
      </div>
      {props.tool !== "crop" && image && (
        <div className="ed-zoom">
          <button type="button" title={translate("canvas.zoomOut")} aria-label={translate("canvas.zoomOut")} disabled={!canZoomOut(z)} onClick={() => zoomTo(zoomOut(z))}>
            <ZoomOut size={16} aria-hidden />
          </button>
          <button
            type="button"
            className="ed-zoom-pct"
            title={z === 1 ? translate("canvas.zoom100") : translate("canvas.zoomFit")}
            onClick={() => {
              const next = percentButton(z, fit);
              zoomTo(next.z, undefined, next.toTopLeft);
            }}
          >
            {percentLabel(fit, z)}
          </button>
          <button type="button" title={translate("canvas.zoomIn")} aria-label={translate("canvas.zoomIn")} disabled={!canZoomIn(z)} onClick={() => zoomTo(zoomIn(z))}>
            <ZoomIn size={16} aria-hidden />
          </button>
        </div>
      )}
    </div>
  );
}

function withMark(list: readonly Annotation[], m: Annotation): readonly Annotation[] {
  const i = list.findIndex((a) => a.id === m.id);
  if (i < 0) return [...list, m];
  const out = [...list];
  out[i] = m;
  return out;
}
