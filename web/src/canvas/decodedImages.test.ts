import { describe, expect, it } from "vitest";
import { createDecodedCache } from "./decodedImages";

// Images whose decoding the test finishes by hand.
function fixture(keep: number) {
  const pending = new Map<string, { resolve: () => void; reject: (e: Error) => void }>();
  const ready = new Set<string>();
  let decodes = 0;
  const cache = createDecodedCache<{ src: string }>(
    keep,
    (src) => {
      decodes++;
      const img = { src };
      const p = new Promise<void>((resolve, reject) => pending.set(src, { resolve: () => (ready.add(src), resolve()), reject }));
      return { img, ready: p };
    },
    (img) => ready.has(img.src),
  );
  const finish = async (src: string) => {
    pending.get(src)!.resolve();
    await Promise.resolve();
    await Promise.resolve();
  };
  return { cache, finish, pending, decodes: () => decodes };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("decoded preview images", () => {
  it("never drops an image a preview still holds, however many there are", () => {
    const { cache } = fixture(2);
    cache.hold(["a", "b", "c"], () => {});
    const other = cache.hold(["d"], () => {});
    expect(["a", "b", "c", "d"].map((s) => cache.get(s)?.src)).toEqual(["a", "b", "c", "d"]);
    other();
    // Released and over the limit: the least recently asked for unheld image leaves.
    expect(cache.get("d")).toBeUndefined();
    expect(cache.get("a")?.src).toBe("a");
  });

  it("drops the least recently asked for unheld image first and decodes a kept one only once", () => {
    const { cache, decodes } = fixture(2);
    cache.hold(["a"], () => {})();
    cache.hold(["b"], () => {})();
    cache.hold(["a"], () => {})(); // a asked for again: b is now the oldest
    cache.hold(["c"], () => {})();
    expect(cache.get("b")).toBeUndefined();
    expect(cache.get("a")?.src).toBe("a");
    expect(cache.get("c")?.src).toBe("c");
    expect(decodes()).toBe(3);
  });

  it("tells every holder when an image is ready, also one that came after the decoding started", async () => {
    const { cache, finish } = fixture(8);
    const told: string[] = [];
    cache.hold(["a"], () => told.push("first"));
    cache.hold(["a", "b"], () => told.push("second"));
    const gone = cache.hold(["a"], () => told.push("released"));
    gone();
    await finish("a");
    expect(told.sort()).toEqual(["first", "second"]);
  });

  it("forgets an image that failed to decode, so the next hold tries again", async () => {
    const { cache, pending, decodes } = fixture(8);
    const release = cache.hold(["bad"], () => {});
    pending.get("bad")!.reject(new Error("broken"));
    await flush();
    expect(cache.get("bad")).toBeUndefined();
    release();
    cache.hold(["bad"], () => {});
    expect(decodes()).toBe(2);
  });
});
