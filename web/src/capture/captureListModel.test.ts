import { describe, expect, it } from "vitest";
import { emptyOcr, type CaptureItem } from "./captureItem";
import {
  closedNeedsAnswer,
  evictOverflow,
  insertCaptures,
  listGauge,
  mergeIntoClosed,
  quietCapture,
  restoreClosed,
} from "./captureListModel";

// Items "c0".."cN": c0 is the newest. `saved` lists the ids that count as saved.
function item(id: string, createdAt: number): CaptureItem {
  return { id, image: `data:${id}`, annotations: [], createdAt, past: [], future: [], ocr: emptyOcr(), flowRuns: [] };
}
function list(n: number): CaptureItem[] {
  return Array.from({ length: n }, (_, i) => item(`c${i}`, 1000 - i));
}
const unsavedExcept = (saved: string[]) => (c: CaptureItem) => !saved.includes(c.id);
const ids = (xs: CaptureItem[]) => xs.map((c) => c.id);

describe("evictOverflow", () => {
  const cases: { name: string; n: number; saved: string[]; evicted: string[] }[] = [
    { name: "within the limit nothing leaves", n: 10, saved: [], evicted: [] },
    { name: "all saved: the oldest leaves", n: 11, saved: ids(list(11)), evicted: ["c10"] },
    { name: "all unsaved: the oldest leaves", n: 11, saved: [], evicted: ["c10"] },
    { name: "a saved one leaves before older unsaved ones", n: 11, saved: ["c3"], evicted: ["c3"] },
    { name: "only the newest is saved: it stays, the oldest unsaved leaves", n: 11, saved: ["c0"], evicted: ["c10"] },
    { name: "two over: saved first, then the oldest unsaved", n: 12, saved: ["c5"], evicted: ["c5", "c11"] },
    { name: "two over, several saved: the oldest saved ones", n: 12, saved: ["c2", "c7", "c9"], evicted: ["c7", "c9"] },
  ];
  it.each(cases)("$name", ({ n, saved, evicted }) => {
    const r = evictOverflow(list(n), 10, unsavedExcept(saved));
    expect(ids(r.evicted)).toEqual(evicted);
    expect(r.kept).toHaveLength(Math.min(n, 10));
    expect(ids(r.kept)).toEqual(ids(list(n)).filter((id) => !evicted.includes(id)));
  });

  it("never evicts the newest even when it is the only candidate left", () => {
    const r = evictOverflow(list(3), 1, unsavedExcept([]));
    expect(ids(r.kept)).toEqual(["c0"]);
    expect(ids(r.evicted)).toEqual(["c1", "c2"]);
  });
});

describe("insertCaptures", () => {
  it("puts the new item first, drops duplicates of its id, and evicts by the rule", () => {
    const current = list(10);
    const fresh = item("new", 2000);
    const r = insertCaptures(current, [fresh], 10, unsavedExcept(["c4"]));
    expect(ids(r.kept)[0]).toBe("new");
    expect(ids(r.evicted)).toEqual(["c4"]);
    const again = insertCaptures(r.kept, [{ ...r.kept[3], image: "changed" }], 10, unsavedExcept([]));
    expect(again.kept).toHaveLength(10);
    expect(again.kept[0].image).toBe("changed");
  });

  it("restoring twelve at once keeps ten and hands two on, never the first new one", () => {
    const r = insertCaptures([], list(12), 10, unsavedExcept([]));
    expect(r.kept).toHaveLength(10);
    expect(ids(r.evicted)).toEqual(["c10", "c11"]);
  });
});

describe("listGauge", () => {
  const cases = [
    { name: "ten unsaved: full", n: 10, unsaved: 10, want: { count: 10, unsaved: 10, left: 0, level: "full" } },
    { name: "eight unsaved: warn", n: 10, unsaved: 8, want: { count: 10, unsaved: 8, left: 2, level: "warn" } },
    { name: "nine unsaved: warn", n: 9, unsaved: 9, want: { count: 9, unsaved: 9, left: 1, level: "warn" } },
    { name: "seven unsaved: ok", n: 10, unsaved: 7, want: { count: 10, unsaved: 7, left: 3, level: "ok" } },
    { name: "nothing unsaved: ok whatever the count", n: 10, unsaved: 0, want: { count: 10, unsaved: 0, left: 10, level: "ok" } },
    { name: "empty list", n: 0, unsaved: 0, want: { count: 0, unsaved: 0, left: 10, level: "ok" } },
  ];
  it.each(cases)("$name", ({ n, unsaved, want }) => {
    const l = list(n);
    const saved = ids(l).slice(unsaved);
    expect(listGauge(l, 10, unsavedExcept(saved))).toEqual(want);
  });
});

describe("the closed buffer", () => {
  it("merges without duplicates, keeps its first active id and the full mark", () => {
    const [a, b, c] = list(3);
    let buf = mergeIntoClosed(null, [a], "c0", false, Infinity, unsavedExcept([]));
    expect(buf).toEqual({ items: [a], activeId: "c0", full: false });
    buf = mergeIntoClosed(buf, [a, b], "c2", true, Infinity, unsavedExcept([]));
    expect(ids(buf.items)).toEqual(["c0", "c1"]);
    expect(buf.activeId).toBe("c0");
    expect(buf.full).toBe(true);
    buf = mergeIntoClosed(buf, [c], null, false, Infinity, unsavedExcept([]));
    expect(buf.full).toBe(true);
  });

  it("over its limit drops by the eviction rule over the newest-first order and counts lost unsaved ones", () => {
    const items = list(12);
    const buf = mergeIntoClosed(null, items, null, true, 10, unsavedExcept(["c1"]));
    expect(buf.items).toHaveLength(10);
    // c1 is saved: it goes first, then the oldest unsaved (c11); one unsaved lost.
    expect(ids(buf.items)).not.toContain("c1");
    expect(ids(buf.items)).not.toContain("c11");
    expect(buf.lost).toBe(1);
  });

  it("needs an answer only when full and holding an unsaved capture", () => {
    const [a] = list(1);
    expect(closedNeedsAnswer(null)).toBe(false);
    expect(closedNeedsAnswer({ items: [a], activeId: null, full: false }, unsavedExcept([]))).toBe(false);
    expect(closedNeedsAnswer({ items: [a], activeId: null, full: true }, unsavedExcept(["c0"]))).toBe(false);
    expect(closedNeedsAnswer({ items: [a], activeId: null, full: true }, unsavedExcept([]))).toBe(true);
  });

  it("quietCapture stops loading and cancels queued and running runs only", () => {
    const busy: CaptureItem = {
      ...item("x", 1),
      ocr: { ...emptyOcr(), loading: "native" },
      flowRuns: [{ status: "queued" }, { status: "running" }, { status: "done" }],
    };
    const q = quietCapture(busy);
    expect(q.ocr.loading).toBe("");
    expect(q.flowRuns.map((r) => r.status)).toEqual(["canceled", "canceled", "done"]);
    const idle = item("y", 1);
    expect(quietCapture(idle)).toBe(idle);
  });

  it("undo puts closed captures back in time order and reactivates the closed active one", () => {
    const all = list(4);
    const current = [all[0], all[2]];
    const buffer = { items: [all[1], all[3]], activeId: "c1", full: false };
    const r = restoreClosed(current, buffer);
    expect(ids(r.history)).toEqual(["c0", "c1", "c2", "c3"]);
    expect(r.activeId).toBe("c1");
    expect(r.evicted).toEqual([]);
    const cut = restoreClosed(current, buffer, 3);
    expect(ids(cut.history)).toEqual(["c0", "c1", "c2"]);
    expect(ids(cut.evicted)).toEqual(["c3"]);
  });

  it("undo activates the first restored capture when the remembered one did not come back", () => {
    const all = list(3);
    const r = restoreClosed([all[0]], { items: [all[2]], activeId: "gone", full: false });
    expect(r.activeId).toBe("c2");
  });
});
