// Runs in a WebKitGTK page (see bench_canvas.py): the carousel PDF of a 10-page 1080×1350 deck
// with 3 images per page, and the first load of the PDF library's chunk. Figures in ms.
import { newDeck, newPage, type CanvasItem } from "../../web/src/canvas/model";
import { buildCarouselPdf, deckPdfOptions, loadPdfLib, type PdfQuality } from "../../web/src/canvas/render";

// A screenshot-like image: panels, lines of text and a gradient, as a PNG data URL.
function shot(k: number, w: number, h: number): string {
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  const g = c.getContext("2d")!;
  g.fillStyle = ["#f4f5f7", "#0f172a", "#ffffff"][k % 3];
  g.fillRect(0, 0, w, h);
  g.fillStyle = "#e5e7eb";
  g.fillRect(0, 0, 200, h);
  g.fillStyle = k % 3 === 1 ? "#f8fafc" : "#111827";
  g.font = "20px sans-serif";
  for (let y = 40; y < h; y += 30) g.fillText(`Line ${y} of image ${k}: some text 0123456789 abcdefghijklmnop`, 230, y);
  const grad = g.createLinearGradient(w - 500, 100, w - 50, 500);
  grad.addColorStop(0, "#ff9500");
  grad.addColorStop(1, "#4f8cff");
  g.fillStyle = grad;
  g.fillRect(w - 500, 100, 450, 400);
  return c.toDataURL("image/png");
}

function stats(v: number[]) {
  const s = [...v].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], min: s[0], max: s[s.length - 1], n: s.length };
}

async function run() {
  const t0 = performance.now();
  await loadPdfLib();
  const chunkFirstLoad = performance.now() - t0;
  const t1 = performance.now();
  await loadPdfLib();
  const chunkLater = performance.now() - t1;

  const images = Array.from({ length: 30 }, (_, k) => shot(k, 1600, 1000));
  const item = (src: string, k: number): CanvasItem => ({ id: `i${k}`, src, x: 0, y: 0, w: 100, h: 62.5, aspect: 1.6 });
  const deck = newDeck({
    pages: Array.from({ length: 10 }, (_, p) =>
      newPage({ layout: "grid", title: `Page ${p + 1}: a headline`, body: "A couple of lines of body text.", items: [0, 1, 2].map((k) => item(images[p * 3 + k], k)) }),
    ),
  });
  const out: Record<string, unknown> = { chunkFirstLoad, chunkLater };
  for (const quality of ["high", "png"] as PdfQuality[]) {
    const times: number[] = [];
    let bytes = 0;
    for (let i = 0; i < (quality === "png" ? 3 : 5); i++) {
      const s = performance.now();
      const r = await buildCarouselPdf(deck.pages, deckPdfOptions(deck, quality));
      times.push(performance.now() - s);
      bytes = Math.floor((r.base64.length * 3) / 4);
      if (r.pages !== 10) throw new Error(`pages ${r.pages}`);
    }
    out[`pdf_${quality}`] = { ...stats(times), first: times[0], bytes };
  }
  return out;
}

(window as unknown as { __bench: () => Promise<unknown> }).__bench = run;
