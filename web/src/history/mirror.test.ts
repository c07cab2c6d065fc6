import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CaptureItem } from "../capture/captureItem";
import { captureMetaText } from "./captureMeta";
import { createHistoryMirror, diffCaptures, historyRecordText, MIRROR_DEBOUNCE_MS } from "./mirror";
import { ARROW, capture, PNG_A, PNG_B } from "./testing";

interface Call {
  id: string;
  meta: string;
  image: string | null;
}

function harness(failIds: Set<string> = new Set()) {
  const puts: Call[] = [];
  const logged: string[] = [];
  const store = {
    put: vi.fn(async (id: string, meta: string, image: string | null) => {
      if (failIds.has(id)) throw new Error("disco lleno");
      puts.push({ id, meta, image });
    }),
    remove: vi.fn(async () => null),
    clear: vi.fn(async () => null),
  };
  const makeThumb = vi.fn(async (image: string) => `thumb-of-${image.slice(-4)}`);
  const mirror = createHistoryMirror({ store, makeThumb, log: (cmd) => logged.push(cmd) });
  return { mirror, puts, logged, store, makeThumb, failIds };
}

const a = capture({ id: "a1" });
const b = capture({ id: "b1", image: PNG_B });

describe("diffCaptures", () => {
  const stored = new Map([["a1", { image: PNG_A, meta: captureMetaText(a), thumb: "t" }]]);
  it.each<[string, CaptureItem, "none" | "meta" | "image"]>([
    ["unchanged", a, "none"],
    ["a mark added: the metadata alone", { ...a, annotations: [ARROW] }, "meta"],
    ["the image replaced (same length): image and metadata", { ...a, image: PNG_B }, "image"],
    ["never stored: image and metadata", b, "image"],
  ])("%s", (_, item, want) => {
    const puts = diffCaptures([item], stored);
    const got = puts.length === 0 ? "none" : puts[0].image === null ? "meta" : "image";
    expect(got).toBe(want);
  });
});

describe("historyRecordText", () => {
  it("appends thumb as the last member, as parsing and serialising would", () => {
    const meta = captureMetaText(capture({ source: "x" }));
    const parsed = JSON.parse(meta);
    parsed.thumb = 'data:image/jpeg;base64,"q"';
    expect(historyRecordText(meta, 'data:image/jpeg;base64,"q"')).toBe(JSON.stringify(parsed));
  });
});

describe("history mirror", () => {
  it("stores the image with a thumbnail, then only what changed, keeping the thumbnail", async () => {
    const h = harness();
    expect(await h.mirror.flush([a])).toBe(true);
    expect(h.puts).toEqual([{ id: "a1", meta: historyRecordText(captureMetaText(a), "thumb-of-AAAA"), image: PNG_A }]);
    expect(await h.mirror.flush([a])).toBe(true);
    expect(h.puts).toHaveLength(1);
    const marked = { ...a, annotations: [ARROW] };
    await h.mirror.flush([marked]);
    expect(h.puts[1]).toEqual({ id: "a1", meta: historyRecordText(captureMetaText(marked), "thumb-of-AAAA"), image: null });
    const cropped = { ...marked, image: PNG_B };
    await h.mirror.flush([cropped]);
    expect(h.puts[2]).toMatchObject({ image: PNG_B, meta: expect.stringContaining('"thumb":"thumb-of-BBBB"') });
    expect(h.makeThumb).toHaveBeenCalledTimes(2);
  });

  it("a failed put answers false, is logged and retried; the others are not put again", async () => {
    const h = harness(new Set(["b1"]));
    expect(await h.mirror.flush([a, b])).toBe(false);
    expect(h.logged).toEqual(["history_put"]);
    expect(h.puts.map((p) => p.id)).toEqual(["a1"]);
    h.failIds.clear();
    expect(await h.mirror.flush([a, b])).toBe(true);
    expect(h.puts.map((p) => [p.id, p.image !== null])).toEqual([
      ["a1", true],
      ["b1", true],
    ]);
  });

  it("a thumbnail that cannot be made stores the empty text", async () => {
    const h = harness();
    h.makeThumb.mockRejectedValueOnce(new Error("no decode"));
    await h.mirror.flush([a]);
    expect(h.puts[0].meta.endsWith(',"thumb":""}')).toBe(true);
  });

  it("flushes run one after another, each diffing against what the one before stored", async () => {
    const h = harness();
    let release!: () => void;
    h.store.put.mockImplementationOnce(
      (id: string, meta: string, image: string | null) =>
        new Promise((resolve) => {
          release = () => {
            h.puts.push({ id, meta, image });
            resolve();
          };
        }),
    );
    const first = h.mirror.flush([a]);
    const second = h.mirror.flush([a]);
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(h.store.put).toHaveBeenCalledTimes(1);
    release();
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    expect(h.store.put).toHaveBeenCalledTimes(1);
  });

  it("removing or clearing entries forgets them, so the next flush stores those captures again", async () => {
    const h = harness();
    await h.mirror.flush([a, b]);
    await h.mirror.remove(["a1"]);
    expect(h.store.remove).toHaveBeenCalledWith(["a1"]);
    await h.mirror.flush([a, b]);
    expect(h.puts.map((p) => p.id)).toEqual(["a1", "b1", "a1"]);
    expect(h.puts[2].image).toBe(PNG_A);
    await h.mirror.clear();
    await h.mirror.flush([a, b]);
    expect(h.puts.map((p) => p.id)).toEqual(["a1", "b1", "a1", "a1", "b1"]);
  });

  it("a remove that fails is logged and still forgets the ids", async () => {
    const h = harness();
    h.store.remove.mockRejectedValueOnce(new Error("x"));
    await h.mirror.flush([a]);
    await h.mirror.remove(["a1"]);
    expect(h.logged).toEqual(["history_remove"]);
    await h.mirror.flush([a]);
    expect(h.puts).toHaveLength(2);
  });
});

describe("history mirror debounce", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("a burst of changes gives one flush of the list as it is 400 ms after the last change", async () => {
    const h = harness();
    let list: CaptureItem[] = [a];
    const current = () => list;
    h.mirror.schedule(current);
    await vi.advanceTimersByTimeAsync(MIRROR_DEBOUNCE_MS - 1);
    list = [b, a];
    h.mirror.schedule(current);
    await vi.advanceTimersByTimeAsync(MIRROR_DEBOUNCE_MS - 1);
    expect(h.store.put).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(2);
    await h.mirror.settled();
    expect(h.puts.map((p) => p.id)).toEqual(["b1", "a1"]);
  });

  it("stop cancels a pending flush", async () => {
    const h = harness();
    h.mirror.schedule(() => [a]);
    h.mirror.stop();
    await vi.advanceTimersByTimeAsync(MIRROR_DEBOUNCE_MS * 2);
    expect(h.store.put).not.toHaveBeenCalled();
  });
});
