import { setBridgeForTesting } from "../../ipc";
import { NO_CONTEXT_ERROR, type Surface } from "../surface";
import { canvasPng, encodeSurfacePng, ENCODE_PNG_OP, type PngRoute } from "./png";

const CORE_URL = "data:image/png;base64,Q09SRQ==";
const CANVAS_URL = "data:image/png;base64,Q0FOVkFT";

// A 3x2 picture whose pixels are read back as the web view does (a Uint8ClampedArray).
function surface(withContext = true) {
  const data = new Uint8ClampedArray(3 * 2 * 4).map((_, i) => i * 7);
  const reads: number[][] = [];
  const canvas = { width: 3, height: 2, toDataURL: (type: string) => (type === "image/png" ? CANVAS_URL : "") };
  const ctx = {
    getImageData: (x: number, y: number, w: number, h: number) => {
      reads.push([x, y, w, h]);
      return { data, width: w, height: h };
    },
  };
  const s = { canvas, ctx: withContext ? ctx : null } as unknown as Surface;
  return { s, data, reads };
}

function route(bridge: boolean, answer: () => Promise<unknown>) {
  const calls: { op: string; args: Record<string, unknown>; body: Uint8ClampedArray }[] = [];
  const canvasCalls: Surface[] = [];
  const r: PngRoute = {
    bridge: () => bridge,
    call: (op, args, body) => {
      calls.push({ op, args, body });
      return answer();
    },
    canvas: async (s) => {
      canvasCalls.push(s);
      return CANVAS_URL;
    },
  };
  return { r, calls, canvasCalls };
}

describe("encodeSurfacePng", () => {
  it("hands the core the picture's own pixel bytes with its size when the bridge is there", async () => {
    const p = surface();
    const t = route(true, async () => CORE_URL);
    await expect(encodeSurfacePng(p.s, t.r)).resolves.toBe(CORE_URL);
    expect(p.reads).toEqual([[0, 0, 3, 2]]);
    expect(t.calls).toHaveLength(1);
    expect(t.calls[0].op).toBe(ENCODE_PNG_OP);
    expect(t.calls[0].args).toEqual({ width: 3, height: 2 });
    // The typed array itself as the body, not a copy or a plain array.
    expect(t.calls[0].body).toBe(p.data);
    expect(t.canvasCalls).toEqual([]);
  });

  it("uses the canvas's own encoder where there is no bridge", async () => {
    const p = surface();
    const t = route(false, async () => CORE_URL);
    await expect(encodeSurfacePng(p.s, t.r)).resolves.toBe(CANVAS_URL);
    expect(t.calls).toEqual([]);
    expect(t.canvasCalls).toEqual([p.s]);
  });

  it("refuses a picture without a 2D context to read from, by no other way", async () => {
    const p = surface(false);
    const t = route(true, async () => CORE_URL);
    await expect(encodeSurfacePng(p.s, t.r)).rejects.toThrow(NO_CONTEXT_ERROR);
    expect(t.calls).toEqual([]);
    expect(t.canvasCalls).toEqual([]);
  });

  it.each([
    ["the core's refusal", () => Promise.reject(new Error("los píxeles no coinciden con el tamaño de la imagen")),
      "los píxeles no coinciden con el tamaño de la imagen"],
    ["an answer that is not a PNG data URL", async () => "data:image/jpeg;base64,AAAA", "image.encodePng: respuesta inválida"],
    ["an answer that is not text", async () => null, "image.encodePng: respuesta inválida"],
  ])("fails the composite on %s, without falling back", async (_name, answer, text) => {
    const p = surface();
    const t = route(true, answer);
    await expect(encodeSurfacePng(p.s, t.r)).rejects.toThrow(text);
    expect(t.canvasCalls).toEqual([]);
  });
});

describe("the application's route", () => {
  afterEach(() => setBridgeForTesting(null));

  it("posts the pixels to the shell's body route when the page has the bridge", async () => {
    const port = { postMessage: async () => "not this route" };
    setBridgeForTesting({ commands: port, shell: port });
    const fetches: { url: string; init: RequestInit }[] = [];
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      fetches.push({ url, init });
      return new Response(CORE_URL, { headers: { "content-type": "text/plain; charset=utf-8" } });
    });
    try {
      const p = surface();
      await expect(encodeSurfacePng(p.s)).resolves.toBe(CORE_URL);
      expect(fetches).toHaveLength(1);
      expect(fetches[0].url).toBe(`/_facility/image.encodePng?args=${encodeURIComponent('{"width":3,"height":2}')}`);
      expect(fetches[0].init.method).toBe("POST");
      expect(fetches[0].init.body).toBe(p.data);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("encodes with the canvas where there is no bridge (tests, plain browsers)", async () => {
    setBridgeForTesting(null);
    const p = surface();
    await expect(encodeSurfacePng(p.s)).resolves.toBe(CANVAS_URL);
    await expect(canvasPng(p.s)).resolves.toBe(CANVAS_URL);
    expect(p.reads).toEqual([]);
  });
});
