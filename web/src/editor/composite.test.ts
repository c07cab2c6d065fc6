import type { Annotation } from "./annotations/types";
import { composite, NO_CONTEXT_ERROR, type CompositeEnv } from "./composite";
import { fakeSurfaces } from "./fakeCanvas";

const IMAGE = "data:image/png;base64,iVBORw0KGgo=";
const blur: Annotation = { id: "b", type: "blur", x: 1, y: 1, w: 20, h: 20 };

function env(noContext = false) {
  const surfaces = fakeSurfaces(noContext);
  const encoded: unknown[] = [];
  const loads: string[] = [];
  const e: Partial<CompositeEnv> = {
    makeSurface: surfaces.make,
    loadImage: async (url) => {
      loads.push(url);
      return { image: {} as CanvasImageSource, width: 32, height: 24 };
    },
    encodePng: async (s) => {
      encoded.push(s.canvas);
      return "data:image/png;base64,T1VU";
    },
  };
  return { e, surfaces, encoded, loads };
}

describe("composite", () => {
  it("answers the very same text for an empty list, without loading it", async () => {
    const t = env();
    await expect(composite(IMAGE, [], t.e)).resolves.toBe(IMAGE);
    expect(t.loads).toEqual([]);
  });

  it("refuses with the exact text when no 2D context can be had, and encodes nothing", async () => {
    const t = env(true);
    await expect(composite(IMAGE, [blur], t.e)).rejects.toThrow(
      new Error("composite: no 2D canvas context — refusing to output an unredacted image"),
    );
    expect(NO_CONTEXT_ERROR).toBe("composite: no 2D canvas context — refusing to output an unredacted image");
    expect(t.encoded).toEqual([]);
  });

  it("draws the image at the origin of a surface of its natural size, then the marks, then encodes", async () => {
    const t = env();
    await expect(composite(IMAGE, [blur], t.e)).resolves.toBe("data:image/png;base64,T1VU");
    const main = t.surfaces.made[0]!;
    expect([main.width, main.height]).toEqual([32, 24]);
    const names = main.calls.map((c) => c.name);
    expect(names[0]).toBe("drawImage");
    expect(main.calls[0].args.slice(1)).toEqual([0, 0]);
    expect(names).toContain("putImageData");
    expect(t.encoded).toEqual([(main.ctx as unknown as { canvas: unknown }).canvas]);
  });

  it("rejects with the loader's error", async () => {
    const t = env();
    t.e.loadImage = async () => {
      throw new Error("bad image");
    };
    await expect(composite(IMAGE, [blur], t.e)).rejects.toThrow("bad image");
  });
});
