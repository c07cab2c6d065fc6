import { PDFDocument } from "pdf-lib";
import { describe, expect, it } from "vitest";
import { fakeContext, type FakeContext } from "../editor/fakeCanvas";
import type { Surface } from "../editor/surface";
import { newPage, type CarouselPage } from "./model";
import { base64Bytes, boardFileName, carouselDialogName, carouselFileName, checkPdfPath } from "./names";
import { buildCarouselPdf, contrastColour, EMPTY_DECK_ERROR, textColours, type RenderEnv } from "./render";

describe("file names", () => {
  it("proposes board and carousel names from the sizes", () => {
    expect(boardFileName(1920, 1080)).toBe("lienzo-1920x1080.png");
    expect(carouselDialogName("16:9")).toBe("carrusel-16x9.pdf");
    expect(carouselDialogName("4:5")).toBe("carrusel-4x5.pdf");
  });

  it.each([
    [undefined, "carrusel-16x9-20260302-090503.pdf"],
    ["/home/u/Fotos", "/home/u/Fotos/carrusel-16x9-20260302-090503.pdf"],
    ["/home/u/Fotos/", "/home/u/Fotos/carrusel-16x9-20260302-090503.pdf"],
    ["C:\\Users\\u", "C:\\Users\\u\\carrusel-16x9-20260302-090503.pdf"],
  ])("the agent's name in folder %s", (folder, expected) => {
    expect(carouselFileName("16:9", new Date(2026, 2, 2, 9, 5, 3), folder)).toBe(expected);
  });

  it.each([
    ["/home/u/deck.pdf", null],
    ["/home/u/DECK.PDF", null],
    ["//server/share/x.pdf", "`path` must be a local path, not a network or device path (got //server/share/x.pdf)."],
    ["\\\\server\\share\\x.pdf", "`path` must be a local path, not a network or device path (got \\\\server\\share\\x.pdf)."],
    ["/\\dev\\x.pdf", "`path` must be a local path, not a network or device path (got /\\dev\\x.pdf)."],
    ["/home/u/deck.png", "`path` must end in .pdf (got /home/u/deck.png)."],
    ["deck.PDF", "`path` must be absolute (got deck.PDF). Omit it to use the app's save folder."],
    ["C:\\x.pdf", "`path` must be absolute (got C:\\x.pdf). Omit it to use the app's save folder."],
    ["C:/x.pdf", "`path` must be absolute (got C:/x.pdf). Omit it to use the app's save folder."],
  ])("check_pdf_path %s", (path, error) => {
    expect(checkPdfPath(path)).toBe(error);
  });

  it.each([
    ["", 0],
    ["QQ==", 1],
    ["QUI=", 2],
    ["QUJD", 3],
  ])("decoded size of %j is %d", (b64, n) => {
    expect(base64Bytes(b64)).toBe(n);
  });
});

describe("text colours", () => {
  it.each([
    ["#0f172a", "#f8fafc"],
    ["#ffffff", "#111827"],
    ["#fff", "#111827"],
    ["#111111", "#f8fafc"],
    ["#f1f5f9", "#111827"],
    ["transparent", "#111827"],
    ["#12345", "#111827"],
  ])("on %s the contrast colour is %s", (bg, c) => {
    expect(contrastColour(bg)).toBe(c);
  });

  it("a scrim makes both white; the theme's text and accent colours win otherwise", () => {
    expect(textColours(true, "#ffffff", { text: "#123456" })).toEqual({ title: "#ffffff", body: "#ffffff" });
    expect(textColours(false, "#ffffff", { text: "#123456" })).toEqual({ title: "#123456", body: "#123456" });
    expect(textColours(false, "#0f172a", { accent: "#ff0000" })).toEqual({ title: "#ff0000", body: "#f8fafc" });
  });
});

// ---- PDF with stand-in surfaces -----------------------------------------------------------------

function pngOf(w: number, h: number): Uint8Array {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (b: Uint8Array) => {
    let c = 0xffffffff;
    for (const x of b) c = crcTable[(c ^ x) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const u32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
  const chunk = (type: string, data: number[]) => {
    const body = [...type].map((c) => c.charCodeAt(0)).concat(data);
    return [...u32(data.length), ...body, ...u32(crc(new Uint8Array(body)))];
  };
  // Transparent rows kept in stored (uncompressed) deflate blocks.
  const raw = new Array<number>(h * (1 + 4 * w)).fill(0);
  const z: number[] = [0x78, 0x01];
  for (let i = 0; i < raw.length || i === 0; i += 65535) {
    const part = raw.slice(i, i + 65535);
    const last = i + 65535 >= raw.length ? 1 : 0;
    z.push(last, part.length & 255, part.length >> 8, ~part.length & 255, (~part.length >> 8) & 255, ...part);
  }
  let a = 1;
  let b = 0;
  for (const x of raw) {
    a = (a + x) % 65521;
    b = (b + a) % 65521;
  }
  z.push(...u32(((b << 16) | a) >>> 0));
  const ihdr = [...u32(w), ...u32(h), 8, 6, 0, 0, 0];
  return new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, ...chunk("IHDR", ihdr), ...chunk("IDAT", z), ...chunk("IEND", [])]);
}

// The header of a baseline JPEG: enough for the PDF library, which reads only the frame size.
function jpegOf(w: number, h: number): Uint8Array {
  return new Uint8Array([0xff, 0xd8, 0xff, 0xc0, 0, 17, 8, h >> 8, h & 255, w >> 8, w & 255, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 0xff, 0xd9]);
}

function standIns() {
  const made: FakeContext[] = [];
  const encoded: { type: string; quality?: number; surface: FakeContext }[] = [];
  const env: RenderEnv = {
    makeSurface: (w, h) => {
      const f = fakeContext(w, h);
      const ctx = new Proxy(f.ctx as object, {
        get(t, k) {
          if (k === "measureText") return (s: string) => ({ width: s.length * 10 });
          return Reflect.get(t, k);
        },
        set: (t, k, v) => Reflect.set(t, k, v),
      }) as FakeContext["ctx"];
      made.push(f);
      return { canvas: { made: made.length - 1 }, ctx } as unknown as Surface;
    },
    loadImage: async (src) => {
      if (src.includes("broken")) throw new Error("image could not be decoded");
      return { image: { src } as unknown as CanvasImageSource, width: 10, height: 10 };
    },
    encode: async (s, type, quality) => {
      const f = made[(s.canvas as unknown as { made: number }).made];
      encoded.push({ type, quality, surface: f });
      return type === "image/png" ? pngOf(f.width, f.height) : jpegOf(f.width, f.height);
    },
    composite: async (image) => image,
  };
  return { env, made, encoded };
}

const img = (k: number) => ({ id: `i${k}`, src: `data:image/png;base64,${k}`, x: 0, y: 0, w: 10, h: 10, aspect: 1 });

describe("carousel PDF", () => {
  const pages: CarouselPage[] = [
    newPage({ layout: "fit", title: "Primera", items: [img(1)] }),
    newPage(),
    newPage({ layout: "text", items: [img(2)], title: "Tercera" }),
  ];

  it("skips empty pages, writes one page of the deck's size per other page and numbers the warnings", async () => {
    const { env, encoded } = standIns();
    const r = await buildCarouselPdf(pages, { w: 1080, h: 1350, bg: "transparent", quality: "medium" }, env);
    expect(r.pages).toBe(2);
    expect(r.warnings).toEqual(['page 2: layout "text" takes no images, got 1. Use "fit" for one image or "grid" for several.']);
    const doc = await PDFDocument.load(Uint8Array.from(atob(r.base64), (c) => c.charCodeAt(0)));
    expect(doc.getPages().map((p) => [p.getWidth(), p.getHeight()])).toEqual([
      [1080, 1350],
      [1080, 1350],
    ]);
    // JPEG pages at the quality's factor, flattened on white for a transparent deck.
    expect(encoded.map((e) => [e.type, e.quality])).toEqual([
      ["image/jpeg", 0.8],
      ["image/jpeg", 0.8],
    ]);
    const firstFill = encoded[0].surface.calls.find((c) => c.name === "fillRect");
    expect(firstFill?.state.fillStyle).toBe("#ffffff");
  });

  it("png pages keep the rendered PNG (no flattening)", async () => {
    const { env, encoded } = standIns();
    const r = await buildCarouselPdf(pages, { w: 108, h: 135, bg: "transparent", quality: "png" }, env);
    expect(r.pages).toBe(2);
    expect(encoded.every((e) => e.type === "image/png")).toBe(true);
    expect(encoded[0].surface.calls.some((c) => c.name === "fillRect" && c.args[2] === 108 && c.args[3] === 135)).toBe(false);
  });

  it("fails on an empty deck, and with the loader's error on a broken image", async () => {
    const { env } = standIns();
    await expect(buildCarouselPdf([newPage(), newPage({ title: "  " })], { w: 1080, h: 1350, bg: "#fff", quality: "high" }, env)).rejects.toThrow(
      EMPTY_DECK_ERROR,
    );
    const broken = [newPage({ layout: "fit", items: [{ ...img(1), src: "data:broken" }] })];
    await expect(buildCarouselPdf(broken, { w: 1080, h: 1350, bg: "#fff", quality: "high" }, env)).rejects.toThrow("image could not be decoded");
  });
});
