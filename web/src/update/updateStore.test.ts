import { beforeEach, describe, expect, it } from "vitest";
import { createUpdateStore, type UpdateStore } from "./updateStore";
import { deferred, fakeUpdater, type FakeUpdater } from "./testing";
import type { UpdateState } from "./updateState";

let updater: FakeUpdater;
let clock: number;
let restarts: number;
let store: UpdateStore;
let seen: UpdateState[];

beforeEach(() => {
  updater = fakeUpdater();
  clock = 1_000_000;
  restarts = 0;
  store = createUpdateStore({
    updater,
    now: () => clock,
    language: () => "en",
    restart: async () => {
      restarts += 1;
    },
  });
  seen = [];
  store.subscribe(() => seen.push(store.get()));
});

describe("checks", () => {
  it("joins the check in flight and records the outcome", async () => {
    updater.offer = { version: "1.8.0", notes: "News" };
    const gate = deferred();
    updater.gate = gate.promise;
    const a = store.check();
    const b = store.check({ manual: true });
    expect(store.get().checking).toBe(true);
    gate.resolve();
    expect(await a).toEqual({ kind: "available", version: "1.8.0", notes: "News" });
    expect(await b).toEqual(await a);
    expect(updater.checks).toBe(1);
    expect(store.get()).toMatchObject({ phase: "available", version: "1.8.0", checking: false, lastCheckedAt: clock });
  });

  it("a failed automatic check changes nothing visible; a manual one shows the error", async () => {
    updater.failCheck = "offline";
    expect(await store.check()).toEqual({ kind: "error", error: "offline" });
    expect(store.get()).toMatchObject({ phase: "idle", error: null });
    await store.check({ manual: true });
    expect(store.get()).toMatchObject({ phase: "error", error: "offline" });
  });

  it("releases the handle it no longer holds", async () => {
    updater.offer = { version: "1.8.0" };
    await store.check();
    await store.check();
    expect(updater.handles[0].released).toBe(1);
    updater.offer = null;
    await store.check({ manual: true });
    expect(updater.handles[1].released).toBe(1);
    expect(store.get()).toMatchObject({ phase: "uptodate", version: "" });
  });

  it("maybeCheck skips recent checks and waits 15 minutes after a failure", async () => {
    updater.offer = { version: "1.8.0" };
    expect(await store.maybeCheck(0)).toBeDefined();
    clock += 3_599_999;
    expect(await store.maybeCheck(3_600_000)).toBeUndefined();
    clock += 1;
    expect(await store.maybeCheck(3_600_000)).toBeDefined();
    updater.failCheck = "down";
    clock += 3_600_000;
    expect(await store.maybeCheck(3_600_000)).toEqual({ kind: "error", error: "down" });
    clock += 899_999;
    expect(await store.maybeCheck(3_600_000)).toBeUndefined();
    clock += 1;
    expect(await store.maybeCheck(3_600_000)).toBeDefined();
  });
});

describe("install", () => {
  it("reuses a check younger than a minute, downloads, installs, restarts", async () => {
    updater.offer = { version: "1.8.0" };
    await store.check();
    clock += 59_999;
    expect(await store.install()).toEqual({ kind: "installed" });
    expect(updater.checks).toBe(1);
    expect(updater.handles[0].installed).toBe(1);
    expect(restarts).toBe(1);
    expect(seen.map((s) => s.phase)).toContain("downloading");
    expect(store.get().phase).toBe("installing");
  });

  it("checks afresh when the last check is older, and finds nothing", async () => {
    updater.offer = { version: "1.8.0" };
    await store.check();
    clock += 60_000;
    updater.offer = null;
    expect(await store.install()).toEqual({ kind: "uptodate" });
    expect(updater.checks).toBe(2);
    expect(store.get()).toMatchObject({ phase: "uptodate", version: "", notes: "" });
  });

  it("answers busy while one runs, and checks answer busy too", async () => {
    updater.offer = { version: "1.8.0" };
    const hold = deferred();
    updater.onDownload = () => hold.promise;
    const first = store.install();
    await Promise.resolve();
    expect(await store.install()).toEqual({ kind: "busy" });
    expect(await store.check({ manual: true })).toEqual({ kind: "busy" });
    expect(await store.maybeCheck(0)).toBeUndefined();
    hold.resolve();
    expect(await first).toEqual({ kind: "installed" });
  });

  it("stores progress in whole-percent steps", async () => {
    updater.offer = { version: "1.8.0" };
    updater.events = [
      { event: "started", contentLength: 1000 },
      ...Array.from({ length: 100 }, () => ({ event: "progress" as const, chunkLength: 5 })),
      { event: "finished" },
    ];
    await store.install();
    const steps = [...new Set(seen.filter((s) => s.phase === "downloading").map((s) => s.downloaded))];
    expect(steps).toEqual(Array.from({ length: 51 }, (_, i) => i * 10));
  });

  it("without a size stores whole MiB steps", async () => {
    updater.offer = { version: "1.8.0" };
    updater.events = [
      { event: "started", contentLength: null },
      ...Array.from({ length: 40 }, () => ({ event: "progress" as const, chunkLength: 65536 })),
      { event: "finished" },
    ];
    await store.install();
    const steps = [...new Set(seen.filter((s) => s.phase === "downloading").map((s) => s.downloaded))];
    expect(steps).toEqual([0, 1_048_576, 2_097_152, 2_621_440]); // the final count at the end
    expect(seen.every((s) => s.total === null)).toBe(true);
  });

  it("defers at either gate and downloads again next time", async () => {
    updater.offer = { version: "1.8.0" };
    expect(await store.install({ proceed: async (stage) => stage !== "download" })).toEqual({ kind: "deferred" });
    expect(updater.handles[0].downloads).toBe(0);
    expect(store.get()).toMatchObject({ phase: "available", downloaded: 0, total: null });
    expect(await store.install({ proceed: async (stage) => stage !== "install" })).toEqual({ kind: "deferred" });
    expect(await store.install()).toEqual({ kind: "installed" });
    expect(updater.handles[0].downloads).toBe(2);
    expect(restarts).toBe(1);
  });

  it("a failure keeps the version; a failing gate counts as a failure", async () => {
    updater.offer = { version: "1.8.0" };
    updater.failInstall = "Read-only file system (os error 30)";
    expect(await store.install()).toEqual({ kind: "error", error: "Read-only file system (os error 30)" });
    expect(store.get()).toMatchObject({ phase: "error", version: "1.8.0" });
    expect(restarts).toBe(0);
    updater.failInstall = null;
    const r = await store.install({
      proceed: async () => {
        throw new Error("gate broke");
      },
    });
    expect(r).toEqual({ kind: "error", error: "gate broke" });
  });

  it("waits for the check in flight and uses its answer", async () => {
    updater.offer = { version: "1.8.0" };
    const gate = deferred();
    updater.gate = gate.promise;
    const checking = store.check();
    const installing = store.install();
    gate.resolve();
    await checking;
    expect(await installing).toEqual({ kind: "installed" });
    expect(updater.checks).toBe(1);
  });

  it("dismiss hides the banner for the version, not during a download", async () => {
    updater.offer = { version: "1.8.0" };
    await store.check();
    store.dismiss();
    expect(store.get().dismissedVersion).toBe("1.8.0");
    await store.check();
    expect(store.get().dismissedVersion).toBe("1.8.0");
  });
});
