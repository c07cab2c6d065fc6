import { decodedCache, DECODED_KEEP } from "./cache";

function loader() {
  const loads: string[] = [];
  const load = async (key: string) => {
    loads.push(key);
    return { decodedFrom: key };
  };
  return { loads, load };
}

describe("decodedCache", () => {
  it("decodes a capture once while it stays among the last ones used", async () => {
    const c = decodedCache<{ decodedFrom: string }>();
    const l = loader();
    const first = await c.get("A", l.load);
    expect(await c.get("A", l.load)).toBe(first);
    await c.get("B", l.load);
    // Using A again keeps it; C then pushes out B, the least recently used.
    await c.get("A", l.load);
    await c.get("C", l.load);
    expect(c.size).toBe(DECODED_KEEP);
    await c.get("A", l.load);
    await c.get("B", l.load);
    expect(l.loads).toEqual(["A", "B", "C", "B"]);
  });

  it("shares one decode between calls that come before it finishes", async () => {
    const c = decodedCache<number>();
    let release: (v: number) => void = () => {};
    let loads = 0;
    const load = () => {
      loads++;
      return new Promise<number>((r) => (release = r));
    };
    const a = c.get("A", load);
    const b = c.get("A", load);
    release(7);
    await expect(Promise.all([a, b])).resolves.toEqual([7, 7]);
    expect(loads).toBe(1);
  });

  it("keeps no failed decode, so the next call tries again", async () => {
    const c = decodedCache<number>();
    await expect(c.get("A", () => Promise.reject(new Error("broken")))).rejects.toThrow("broken");
    expect(c.size).toBe(0);
    await expect(c.get("A", async () => 3)).resolves.toBe(3);
  });
});
