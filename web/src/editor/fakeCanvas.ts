// A recording stand-in for a 2D canvas context, for tests without a web view: it keeps RGBA
// pixels for the image-data calls (so blur results can be read back) and records every other
// call by name. Paths and fills are recorded, not rasterised.
import type { Context2D } from "./annotations/kind";
import type { Surface, SurfaceFactory } from "./surface";

export interface Call {
  readonly name: string;
  readonly args: readonly unknown[];
  // Drawing state at the time of the call.
  readonly state: Readonly<Record<string, unknown>>;
}

export interface FakeContext {
  readonly ctx: Context2D;
  readonly calls: Call[];
  readonly pixels: Uint8ClampedArray;
  readonly width: number;
  readonly height: number;
}

const STATE_KEYS = [
  "fillStyle",
  "strokeStyle",
  "lineWidth",
  "globalAlpha",
  "globalCompositeOperation",
  "font",
  "textAlign",
  "textBaseline",
  "lineCap",
  "lineJoin",
  "imageSmoothingEnabled",
] as const;

function initialState(): Record<string, unknown> {
  return {
    fillStyle: "#000000",
    strokeStyle: "#000000",
    lineWidth: 1,
    globalAlpha: 1,
    globalCompositeOperation: "source-over",
    font: "10px sans-serif",
    textAlign: "start",
    textBaseline: "alphabetic",
    lineCap: "butt",
    lineJoin: "miter",
    imageSmoothingEnabled: true,
    lineDash: [],
  };
}

export function fakeContext(width: number, height: number, canvas: unknown = {}): FakeContext {
  const pixels = new Uint8ClampedArray(width * height * 4);
  const calls: Call[] = [];
  let state = initialState();
  const stack: Record<string, unknown>[] = [];
  const record = (name: string, args: unknown[]) => calls.push({ name, args, state: { ...state } });
  const own: Record<string, (...a: never[]) => unknown> = {
    save: () => {
      stack.push({ ...state });
      record("save", []);
    },
    restore: () => {
      state = stack.pop() ?? state;
      record("restore", []);
    },
    setLineDash: (dash: number[]) => {
      state.lineDash = [...dash];
      record("setLineDash", [dash]);
    },
    createImageData: (w: number, h: number) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
    getImageData: (x: number, y: number, w: number, h: number) => {
      record("getImageData", [x, y, w, h]);
      const data = new Uint8ClampedArray(w * h * 4);
      for (let r = 0; r < h; r++) data.set(pixels.subarray(((y + r) * width + x) * 4, ((y + r) * width + x + w) * 4), r * w * 4);
      return { width: w, height: h, data };
    },
    putImageData: (img: { width: number; height: number; data: Uint8ClampedArray }, x: number, y: number) => {
      record("putImageData", [img, x, y]);
      for (let r = 0; r < img.height; r++) {
        const yy = y + r;
        if (yy < 0 || yy >= height) continue;
        for (let c = 0; c < img.width; c++) {
          const xx = x + c;
          if (xx < 0 || xx >= width) continue;
          pixels.set(img.data.subarray((r * img.width + c) * 4, (r * img.width + c) * 4 + 4), (yy * width + xx) * 4);
        }
      }
    },
  };
  const ctx = new Proxy(own, {
    get(target, key: string) {
      if (key === "canvas") return canvas;
      if (key in target) return target[key];
      if ((STATE_KEYS as readonly string[]).includes(key)) return state[key];
      return (...args: unknown[]) => record(key, args);
    },
    set(_t, key: string, value) {
      state[key] = value;
      return true;
    },
  }) as unknown as Context2D;
  return { ctx, calls, pixels, width, height };
}

// Surfaces backed by fake contexts; `noContext` makes every one without a context.
export function fakeSurfaces(noContext = false): { make: SurfaceFactory; made: (FakeContext | null)[] } {
  const made: (FakeContext | null)[] = [];
  const make: SurfaceFactory = (w, h) => {
    const canvas = { width: w, height: h, id: made.length } as unknown as Surface["canvas"];
    if (noContext) {
      made.push(null);
      return { canvas, ctx: null };
    }
    const f = fakeContext(w, h, canvas);
    made.push(f);
    return { canvas, ctx: f.ctx };
  };
  return { make, made };
}
