import { afterEach, describe, expect, it, vi } from "vitest";
import { createStore } from "./store";

interface Pair {
  a: number;
  b: string;
}

describe("createStore", () => {
  afterEach(() => vi.restoreAllMocks());

  it("a throwing listener neither keeps the others uninformed nor fails the change", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const s = createStore<Pair>({ a: 0, b: "" }, "pair");
    const seen: string[] = [];
    s.subscribe(() => seen.push("first"));
    s.subscribe(() => {
      throw new Error("view broke");
    });
    s.subscribe((v) => seen.push(`last ${v.a}`));
    expect(() => s.patch({ a: 1 })).not.toThrow();
    expect(() => s.set({ a: 2, b: "x" })).not.toThrow();
    expect(seen).toEqual(["first", "last 1", "first", "last 2"]);
    expect(s.get()).toEqual({ a: 2, b: "x" });
    expect(errors).toHaveBeenCalledTimes(2);
    expect(String(errors.mock.calls[0][0])).toContain("pair");
  });

  it("a listener removed by an earlier one while telling is not called; one added waits", () => {
    const s = createStore(0);
    const seen: string[] = [];
    let stopLater = () => {};
    s.subscribe(() => {
      seen.push("remover");
      stopLater();
      s.subscribe(() => seen.push("added"));
    });
    stopLater = s.subscribe(() => seen.push("removed"));
    s.set(1);
    expect(seen).toEqual(["remover"]);
    seen.length = 0;
    stopLater = () => {};
    s.set(2);
    expect(seen).toEqual(["remover", "added"]);
  });

  it("unsubscribing itself while being told stops only that listener", () => {
    const s = createStore(0);
    const seen: number[] = [];
    const stop = s.subscribe((v) => {
      seen.push(v);
      stop();
    });
    s.subscribe((v) => seen.push(v * 10));
    s.set(1);
    s.set(2);
    expect(seen).toEqual([1, 10, 20]);
  });

  it.each([
    ["the same value set again", (s: ReturnType<typeof pairStore>) => s.set(s.get())],
    ["a patch of unchanged fields", (s: ReturnType<typeof pairStore>) => s.patch({ a: 1, b: "k" })],
    ["an empty patch", (s: ReturnType<typeof pairStore>) => s.patch({})],
  ])("%s tells no one and keeps the value's identity", (_name, change) => {
    const s = pairStore();
    const before = s.get();
    const listener = vi.fn();
    s.subscribe(listener);
    change(s);
    expect(listener).not.toHaveBeenCalled();
    expect(s.get()).toBe(before);
  });

  it("a patch changing one field makes a new value and tells the listeners once", () => {
    const s = pairStore();
    const before = s.get();
    const listener = vi.fn();
    s.subscribe(listener);
    s.patch({ a: 1, b: "changed" });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(s.get()).not.toBe(before);
    expect(before).toEqual({ a: 1, b: "k" });
    expect(s.get()).toEqual({ a: 1, b: "changed" });
  });

  it("a listener that changes the value again lets later listeners see the newest value", () => {
    const s = createStore(0);
    const seen: number[] = [];
    s.subscribe((v) => {
      if (v === 1) s.set(2);
    });
    s.subscribe((v) => seen.push(v));
    s.set(1);
    expect(seen).toEqual([2, 2]);
    expect(s.get()).toBe(2);
  });

  it("an initial function runs at the first read, and again at the first read after a reset", () => {
    let source = "es";
    const made = vi.fn(() => source);
    const s = createStore(made);
    expect(made).not.toHaveBeenCalled();
    source = "en";
    expect(s.get()).toBe("en");
    expect(s.get()).toBe("en");
    expect(made).toHaveBeenCalledTimes(1);
    s.resetForTesting();
    source = "es";
    expect(s.get()).toBe("es");
  });

  it("resetting for a test gives a fresh initial value and drops the listeners", () => {
    const s = createStore(() => ({ items: [] as number[] }));
    const first = s.get();
    const listener = vi.fn();
    s.subscribe(listener);
    s.set({ items: [1] });
    s.resetForTesting();
    expect(s.get()).toEqual({ items: [] });
    expect(s.get()).not.toBe(first);
    s.set({ items: [2] });
    expect(listener).toHaveBeenCalledTimes(1);
  });
});

function pairStore() {
  return createStore<Pair>({ a: 1, b: "k" });
}
