import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CaptureItem } from "../capture/captureItem";
import { captureMetaText } from "../history/captureMeta";
import { saveSignature } from "../history/signature";
import { ARROW, capture, PNG_A, PNG_B } from "../history/testing";
import { createRecoverySync, RECOVERY_DEBOUNCE_MS, restoredCaptures } from "./recoverySync";

// An in-memory recovery store with the native store's put rule (no image and none on disk: refused).
function harness(initial: Record<string, { meta: string; image: string }> = {}) {
  const files = new Map(Object.entries(initial));
  const calls: string[] = [];
  const logged: string[] = [];
  let listGate: Promise<void> | null = null;
  const store = {
    put: vi.fn(async (id: string, meta: string, image: string | null) => {
      calls.push(`put ${id} ${image === null ? "meta" : "image"}`);
      const old = files.get(id);
      if (image === null && !old) throw new Error("falta la imagen de la captura");
      files.set(id, { meta, image: image ?? old!.image });
    }),
    remove: vi.fn(async (ids: string[]) => {
      calls.push(`remove ${ids.join(",")}`);
      for (const id of ids) files.delete(id);
    }),
    list: vi.fn(async () => {
      calls.push("list");
      if (listGate) await listGate;
      return [...files.keys()].sort().map((id) => ({ meta: files.get(id)!.meta, image: files.get(id)!.image }));
    }),
    clear: vi.fn(async () => {
      calls.push("clear");
      files.clear();
    }),
  };
  let list: CaptureItem[] = [];
  const restored: CaptureItem[][] = [];
  const sync = createRecoverySync({
    store,
    watched: () => list,
    restore: (items) => {
      restored.push(items);
      list = [...items, ...list];
    },
    log: (cmd) => logged.push(cmd),
  });
  return {
    sync,
    files,
    calls,
    logged,
    store,
    restored,
    setList(next: CaptureItem[]) {
      list = next;
      sync.changed();
    },
    gateList() {
      let open!: () => void;
      listGate = new Promise((r) => (open = r));
      return () => {
        listGate = null;
        open();
      };
    },
  };
}

const entryOf = (c: CaptureItem) => ({ meta: captureMetaText(c), image: c.image });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

async function settle(h: ReturnType<typeof harness>) {
  await vi.advanceTimersByTimeAsync(RECOVERY_DEBOUNCE_MS);
  await h.sync.idle();
}

describe("restoredCaptures", () => {
  it("rebuilds the readable entries newest first; equal times keep the store's order", () => {
    const listing = [
      entryOf(capture({ id: "a1", createdAt: 5 })),
      entryOf(capture({ id: "a2", createdAt: 9 })),
      { meta: '{"v":2,"id":"a3","annotations":[]}', image: PNG_A },
      entryOf(capture({ id: "a4", createdAt: 5 })),
      { meta: entryOf(capture({ id: "a5" })).meta, image: "not a data url" },
      null,
    ];
    expect(restoredCaptures(listing).map((c) => c.id)).toEqual(["a2", "a1", "a4"]);
    expect(restoredCaptures("nonsense")).toEqual([]);
  });
});

describe("recovery sync", () => {
  it("does nothing until the setting is known", async () => {
    const h = harness();
    h.setList([capture({ id: "a1" })]);
    await settle(h);
    expect(h.calls).toEqual([]);
  });

  it("restores the store newest first with their marks, then keeps it equal to the unsaved captures", async () => {
    const old = capture({ id: "a1", createdAt: 1, annotations: [ARROW] });
    const newer = capture({ id: "a2", createdAt: 2 });
    const h = harness({ a1: entryOf(old), a2: entryOf(newer) });
    h.sync.setSetting(true);
    await h.sync.idle();
    expect(h.restored.map((r) => r.map((c) => c.id))).toEqual([["a2", "a1"]]);
    expect(h.restored[0][1].annotations).toEqual([ARROW]);
    // The first sync rewrites the restored records' metadata, without their images.
    expect(h.calls).toEqual(["list", "put a2 meta", "put a1 meta"]);

    // A new capture is stored with its image; nothing else is written.
    const fresh = capture({ id: "a3", createdAt: 3, image: PNG_B });
    h.setList([fresh, ...h.restored[0]]);
    await settle(h);
    expect(h.calls.slice(3)).toEqual(["put a3 image"]);

    // Saving one removes it from the store at the next sync.
    const saved = { ...fresh, savedPath: "/tmp/a3.png", savedSig: saveSignature(fresh) };
    h.setList([saved, ...h.restored[0]]);
    await settle(h);
    expect(h.calls.slice(4)).toEqual(["remove a3"]);
    expect([...h.files.keys()].sort()).toEqual(["a1", "a2"]);

    // Editing it again makes it unsaved: stored again, image included.
    h.setList([{ ...saved, annotations: [ARROW] }, ...h.restored[0]]);
    await settle(h);
    expect(h.calls.slice(5)).toEqual(["put a3 image"]);
  });

  it("a restored capture that was saved comes back and the first sync removes it from the store", async () => {
    const c = capture({ id: "a1", savedPath: "/tmp/a.png" });
    c.savedSig = saveSignature(c);
    const h = harness({ a1: entryOf(c) });
    h.sync.setSetting(true);
    await h.sync.idle();
    expect(h.restored[0].map((x) => x.id)).toEqual(["a1"]);
    expect(h.calls).toEqual(["list", "remove a1"]);
  });

  it("an entry that cannot be rebuilt stays in the store", async () => {
    const h = harness({ a9: { meta: '{"v":2,"id":"a9","annotations":[]}', image: PNG_A } });
    h.sync.setSetting(true);
    await h.sync.idle();
    h.setList([capture({ id: "a1" })]);
    await settle(h);
    expect(h.restored).toEqual([]);
    expect([...h.files.keys()].sort()).toEqual(["a1", "a9"]);
    expect(h.calls).not.toContain("remove a9");
  });

  it("switching off empties the store and stops; switching on stores every unsaved capture again", async () => {
    const h = harness();
    h.sync.setSetting(true);
    h.setList([capture({ id: "a1" })]);
    await settle(h);
    expect(h.files.has("a1")).toBe(true);
    h.sync.setSetting(false);
    await h.sync.idle();
    expect(h.files.size).toBe(0);
    h.setList([capture({ id: "a1", annotations: [ARROW] })]);
    await settle(h);
    expect(h.calls.filter((c) => c.startsWith("put"))).toEqual(["put a1 image"]);
    h.sync.setSetting(true);
    await settle(h);
    expect(h.calls.slice(-2)).toEqual(["list", "put a1 image"]);
    expect(h.files.get("a1")?.meta).toContain('"type":"arrow"');
    expect(h.logged).toEqual([]);
  });

  it("a listing answered after the option was switched off restores nothing", async () => {
    const h = harness({ a1: entryOf(capture({ id: "a1" })) });
    const open = h.gateList();
    h.sync.setSetting(true);
    await vi.advanceTimersByTimeAsync(0);
    h.sync.setSetting(false);
    open();
    await h.sync.idle();
    expect(h.restored).toEqual([]);
    expect(h.calls).toEqual(["list", "clear"]);
  });

  it("a listing queued behind a clear reads the store after the clear", async () => {
    const h = harness({ a1: entryOf(capture({ id: "a1" })) });
    h.sync.setSetting(false);
    h.sync.setSetting(true);
    await h.sync.idle();
    expect(h.calls).toEqual(["clear", "list"]);
    expect(h.restored).toEqual([]);
  });

  it("a failed put is logged and retried by the next sync", async () => {
    const h = harness();
    h.sync.setSetting(true);
    await h.sync.idle();
    h.store.put.mockRejectedValueOnce(new Error("disco lleno"));
    h.setList([capture({ id: "a1" })]);
    await settle(h);
    expect(h.logged).toEqual(["recovery_put"]);
    h.setList([capture({ id: "a1" })]);
    await settle(h);
    expect(h.files.has("a1")).toBe(true);
  });

  it("a failed listing is logged and syncing starts anyway", async () => {
    const h = harness();
    h.store.list.mockRejectedValueOnce(new Error("x"));
    h.sync.setSetting(true);
    h.setList([capture({ id: "a1" })]);
    await settle(h);
    expect(h.logged).toEqual(["recovery_list"]);
    expect(h.files.has("a1")).toBe(true);
  });

  it("a burst of changes gives one sync 400 ms after the last", async () => {
    const h = harness();
    h.sync.setSetting(true);
    await h.sync.idle();
    for (const id of ["a1", "a2", "a3"]) {
      h.setList([capture({ id })]);
      await vi.advanceTimersByTimeAsync(RECOVERY_DEBOUNCE_MS - 10);
    }
    expect(h.store.put).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(10);
    await h.sync.idle();
    expect(h.calls.slice(1)).toEqual(["put a3 image"]);
  });

  it("removes only after captures that left the list have reached the history", async () => {
    const order: string[] = [];
    let release!: () => void;
    const files = new Map<string, string>();
    const sync = createRecoverySync({
      store: {
        put: async (id) => void files.set(id, "x"),
        remove: async (ids) => void order.push(`remove ${ids.join(",")}`),
        list: async () => [],
        clear: async () => null,
      },
      watched: () => list,
      restore: () => {},
      log: () => {},
      beforeRemove: () =>
        new Promise<void>((r) => {
          release = () => {
            order.push("history settled");
            r();
          };
        }),
    });
    let list: CaptureItem[] = [capture({ id: "a1" })];
    sync.setSetting(true);
    await vi.advanceTimersByTimeAsync(0);
    await sync.idle();
    list = [];
    sync.changed();
    await vi.advanceTimersByTimeAsync(RECOVERY_DEBOUNCE_MS);
    expect(order).toEqual([]);
    release();
    await sync.idle();
    expect(order).toEqual(["history settled", "remove a1"]);
  });
});
