// Runs in a WebKitGTK page (see bench_editor.py): the compositor and a stage-like redraw at
// 3840×2160 with 100 marks, 5 of them blur marks. Answers the figures in milliseconds.
import type { Annotation } from "../../web/src/editor/annotations/types";
import { composite } from "../../web/src/editor/composite";
import { RenderCache, renderMarks, surfaceSource } from "../../web/src/editor/render";
import { canvasSurfaceFactory } from "../../web/src/editor/surface";

const W = 3840;
const H = 2160;

// A screen-like picture: flat panels, lines of "text", a photo-like gradient, a fine checkerboard.
function screenImage(): HTMLCanvasElement {
  const c = document.createElement("canvas");
  c.width = W;
  c.height = H;
  const g = c.getContext("2d")!;
  g.fillStyle = "#f4f5f7";
  g.fillRect(0, 0, W, H);
  g.fillStyle = "#1f2937";
  g.fillRect(0, 0, W, 90);
  g.fillStyle = "#e5e7eb";
  g.fillRect(0, 90, 520, H - 90);
  g.fillStyle = "#111827";
  g.font = "28px sans-serif";
  for (let y = 150; y < H - 40; y += 44) g.fillText(`Line ${y} of some text in a document, 0123456789 abcdefghijklmnop`, 580, y);
  const grad = g.createLinearGradient(2600, 300, 3700, 1200);
  grad.addColorStop(0, "#ff9500");
  grad.addColorStop(1, "#4f8cff");
  g.fillStyle = grad;
  g.fillRect(2600, 300, 1100, 900);
  for (let y = 1400; y < 1800; y++) for (let x = 2600; x < 3400; x += 2) {
    g.fillStyle = (x + y) % 4 < 2 ? "#000" : "#fff";
    if ((y & 1) === 0) g.fillRect(x, y, 1, 1);
  }
  return c;
}

function marks(): Annotation[] {
  const out: Annotation[] = [];
  let n = 0;
  const id = () => `m${n++}`;
  const c = "#ff3b30";
  // 5 blur marks: 3 pixelations, 2 blurs.
  out.push({ id: id(), type: "blur", x: 600, y: 200, w: 900, h: 120, mode: "pixel", strength: 2.5 });
  out.push({ id: id(), type: "blur", x: 600, y: 600, w: 700, h: 300, mode: "pixel", strength: 1.5, border: true });
  out.push({ id: id(), type: "blur", x: 2650, y: 1420, w: 600, h: 300, mode: "pixel", strength: 4 });
  out.push({ id: id(), type: "blur", x: 1500, y: 1200, w: 500, h: 200, mode: "blur", strength: 2.5 });
  out.push({ id: id(), type: "blur", x: 2700, y: 400, w: 400, h: 300, mode: "blur", strength: 2.5, border: true });
  out.push({ id: id(), type: "spotlight", x: 2000, y: 300, w: 500, h: 400, shape: "rect", dim: 0.65 });
  out.push({ id: id(), type: "spotlight", x: 2600, y: 1300, w: 700, h: 500, shape: "ellipse", dim: 0.5 });
  for (let i = 0; i < 10; i++) out.push({ id: id(), type: "highlight", x: 580, y: 130 + i * 180, w: 800, h: 40, color: "#ffcc00" });
  for (let i = 0; i < 15; i++) out.push({ id: id(), type: "rect", x: 100 + i * 240, y: 1900, w: 200, h: 150, color: c, width: 19 });
  for (let i = 0; i < 10; i++) out.push({ id: id(), type: "ellipse", x: 200 + i * 340, y: 1000, w: 300, h: 160, color: "#34c759", width: 19 });
  const styles = ["classic", "open", "taper"] as const;
  for (let i = 0; i < 20; i++)
    out.push({ id: id(), type: "arrow", x1: 100 + i * 180, y1: 300, x2: 200 + i * 180, y2: 800, color: c, width: 19, style: styles[i % 3] });
  for (let i = 0; i < 10; i++) out.push({ id: id(), type: "line", x1: 100, y1: 900 + i * 20, x2: 3700, y2: 950 + i * 20, color: "#4f8cff", width: 11 });
  for (let i = 0; i < 10; i++) out.push({ id: id(), type: "badge", x: 300 + i * 350, y: 1300, n: i + 1, color: c, size: 69 });
  for (let i = 0; i < 4; i++) out.push({ id: id(), type: "measureLine", x1: 600, y1: 1500 + i * 100, x2: 1800, y2: 1500 + i * 100, color: "#af52de", width: 7, size: 54, unit: "px", scale: 2 });
  for (let i = 0; i < 4; i++) out.push({ id: id(), type: "measureBox", x: 1900 + i * 60, y: 1500 + i * 40, w: 500, h: 300, color: "#af52de", width: 7, size: 54, unit: "pt", scale: 2 });
  for (let i = 0; i < 10; i++) out.push({ id: id(), type: "text", x: 700 + (i % 5) * 600, y: 100 + Math.floor(i / 5) * 1800, text: `Note ${i}\nsecond line`, color: c, size: 96 });
  return out;
}

function stats(xs: number[]) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p: number) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: q(0.5), p95: q(0.95), min: s[0], max: s[s.length - 1], n: s.length };
}

const frame = () => new Promise<number>((r) => requestAnimationFrame(r));

async function run() {
  const img = screenImage();
  const dataUrl = img.toDataURL("image/png");
  const list = marks();
  if (list.length !== 100 || list.filter((m) => m.type === "blur").length !== 5) throw new Error("fixture");

  // Compositor.
  const compositeMs: number[] = [];
  for (let i = 0; i < 6; i++) {
    const t = performance.now();
    await composite(dataUrl, list);
    compositeMs.push(performance.now() - t);
  }
  compositeMs.shift();

  // Sanity of the result: inside a spotlight the picture is untouched, far outside every
  // spotlight it is darkened by the strongest dim (0.65), inside a blur box it differs.
  const outUrl = await composite(dataUrl, list);
  const outImg = new Image();
  outImg.src = outUrl;
  await outImg.decode();
  const probe = canvasSurfaceFactory(true)(W, H).ctx!;
  probe.drawImage(outImg, 0, 0);
  const orig = canvasSurfaceFactory(true)(W, H).ctx!;
  orig.drawImage(img, 0, 0);
  const at = (g: typeof probe, x: number, y: number) => Array.from(g.getImageData(x, y, 1, 1).data);
  const checks = {
    insideSpotlight: [at(orig, 2250, 500), at(probe, 2250, 500)],
    farOutside: [at(orig, 10, 2150), at(probe, 10, 2150)],
    insideBlur: [at(orig, 1530, 1220), at(probe, 1530, 1220)],
  };

  // What dominates the compositor: decoding, drawing the marks, encoding.
  const decoded = new Image();
  decoded.src = dataUrl;
  await decoded.decode();
  const make = canvasSurfaceFactory(true);
  const parts = { load: [] as number[], marks: [] as number[], encode: [] as number[], encodeElement: [] as number[] };
  for (let i = 0; i < 4; i++) {
    let t = performance.now();
    const im = new Image();
    im.src = dataUrl;
    await im.decode();
    parts.load.push(performance.now() - t);
    const s = make(W, H);
    s.ctx!.drawImage(im, 0, 0);
    t = performance.now();
    renderMarks(s.ctx!, surfaceSource(s.ctx!, { width: W, height: H }), list, { image: { width: W, height: H }, stage: false, makeSurface: make });
    s.ctx!.getImageData(0, 0, 1, 1);
    parts.marks.push(performance.now() - t);
    t = performance.now();
    if ("convertToBlob" in s.canvas) await s.canvas.convertToBlob({ type: "image/png" });
    else (s.canvas as HTMLCanvasElement).toDataURL("image/png");
    parts.encode.push(performance.now() - t);
    const el = document.createElement("canvas");
    el.width = W;
    el.height = H;
    el.getContext("2d", { willReadFrequently: true })!.drawImage(s.canvas, 0, 0);
    t = performance.now();
    el.toDataURL("image/png");
    parts.encodeElement.push(performance.now() - t);

  }

  // The marks' share by group, each on a fresh surface holding the image.
  const groups: Record<string, Annotation[]> = {
    blur: list.filter((m) => m.type === "blur"),
    spotlight: list.filter((m) => m.type === "spotlight"),
    vector: list.filter((m) => m.type !== "blur" && m.type !== "spotlight"),
  };
  const byGroup: Record<string, number[]> = {};
  for (const [name, subset] of Object.entries(groups)) {
    byGroup[name] = [];
    for (let i = 0; i < 3; i++) {
      const s = make(W, H);
      s.ctx!.drawImage(decoded, 0, 0);
      s.ctx!.getImageData(0, 0, 1, 1);
      const t = performance.now();
      renderMarks(s.ctx!, surfaceSource(s.ctx!, { width: W, height: H }), subset, { image: { width: W, height: H }, stage: false, makeSurface: make });
      s.ctx!.getImageData(0, 0, 1, 1);
      byGroup[name].push(performance.now() - t);
    }
  }

  // Stage: a 1600×900 view of the image, every frame the image and all marks, one arrow's end
  // following the pointer (as while dragging a handle).
  const view = document.createElement("canvas");
  view.width = 1600;
  view.height = 900;
  document.body.appendChild(view);
  const ctx = view.getContext("2d")!;
  const scale = Math.min(1600 / W, 900 / H);
  const src = make(W, H).ctx!;
  src.drawImage(decoded, 0, 0);
  const pixels = src.getImageData(0, 0, W, H);
  const cache = new RenderCache();
  const stageSurfaces = canvasSurfaceFactory(false);
  // The stage's first layer: cleared, scaled, the image.
  const drawImageOnStage = () => {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, view.width, view.height);
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    ctx.drawImage(decoded, 0, 0);
  };
  const dragged = list.findIndex((m) => m.type === "arrow");
  const frameMs: number[] = [];
  const intervals: number[] = [];
  let last = await frame();
  for (let i = 0; i < 150; i++) {
    const marksNow = [...list];
    const a = marksNow[dragged] as Extract<Annotation, { type: "arrow" }>;
    marksNow[dragged] = { ...a, x2: a.x2 + (i % 40) * 10, y2: a.y2 + (i % 25) * 6 };
    const t = performance.now();
    drawImageOnStage();
    renderMarks(ctx, pixels, marksNow, { image: { width: W, height: H }, stage: true, cache, makeSurface: stageSurfaces });
    frameMs.push(performance.now() - t);
    const now = await frame();
    intervals.push(now - last);
    last = now;
  }
  // Baselines: animation frames with nothing drawn, and with the image alone.
  const idle: number[] = [];
  const imageOnly: number[] = [];
  last = await frame();
  for (let i = 0; i < 60; i++) {
    const now = await frame();
    idle.push(now - last);
    last = now;
  }
  last = await frame();
  for (let i = 0; i < 60; i++) {
    drawImageOnStage();
    const now = await frame();
    imageOnly.push(now - last);
    last = now;
  }
  // Dragging a corner of a blur-mode mark: that mark is worked out again every frame.
  const blurIndex = list.findIndex((m) => m.type === "blur" && m.mode === "blur");
  const blurDragMs: number[] = [];
  for (let i = 0; i < 40; i++) {
    const marksNow = [...list];
    const b = marksNow[blurIndex] as Extract<Annotation, { type: "blur" }>;
    marksNow[blurIndex] = { ...b, w: b.w + i * 7, h: b.h + i * 3 };
    const t = performance.now();
    drawImageOnStage();
    renderMarks(ctx, pixels, marksNow, { image: { width: W, height: H }, stage: true, cache, makeSurface: stageSurfaces });
    blurDragMs.push(performance.now() - t);
    await frame();
  }

  // The stage loop again with each group of marks alone (frame intervals).
  const stageByGroup: Record<string, number[]> = {};
  const stageGroups: Record<string, Annotation[]> = {
    ...groups,
    highlight: list.filter((m) => m.type === "highlight"),
    text: list.filter((m) => m.type === "text" || m.type === "badge" || m.type === "measureLine" || m.type === "measureBox"),
  };
  for (const [name, subset] of Object.entries(stageGroups)) {
    const groupCache = new RenderCache();
    stageByGroup[name] = [];
    last = await frame();
    for (let i = 0; i < 40; i++) {
      drawImageOnStage();
      renderMarks(ctx, pixels, subset, { image: { width: W, height: H }, stage: true, cache: groupCache, makeSurface: stageSurfaces });
      const now = await frame();
      if (i > 0) stageByGroup[name].push(now - last);
      last = now;
    }
  }
  const firstFrame = frameMs.shift()!;
  intervals.shift();
  return {
    composite: stats(compositeMs),
    checks,
    compositeParts: Object.fromEntries(Object.entries(parts).map(([k, v]) => [k, stats(v)])),
    stageFirstFrame: firstFrame,
    stageFrame: stats(frameMs),
    stageFrameInterval: stats(intervals),
    stageBlurDragFrame: stats(blurDragMs),
    idleFrameInterval: stats(idle),
    imageOnlyFrameInterval: stats(imageOnly),
    stageIntervalByGroup: Object.fromEntries(Object.entries(stageByGroup).map(([k, v]) => [k, stats(v)])),
    marksByGroup: Object.fromEntries(Object.entries(byGroup).map(([k, v]) => [k, stats(v)])),
  };
}

(window as unknown as { __bench: () => Promise<unknown> }).__bench = run;
