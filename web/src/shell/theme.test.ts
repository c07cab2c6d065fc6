import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setBridgeForTesting } from "../ipc";
import { applyTheme, nextTheme, themeNameKey } from "./theme";
import { installFakeBridge, type FakeBridge } from "./testing/fakeBridge";

class FakeRoot {
  attrs = new Map<string, string>();
  setAttribute(n: string, v: string) {
    this.attrs.set(n, v);
  }
  removeAttribute(n: string) {
    this.attrs.delete(n);
  }
}

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
  fake.commands.set("set_native_theme", () => null);
});
afterEach(() => setBridgeForTesting(null));

describe("theme", () => {
  it("cycles system → light → dark → system, and anything else back to system", () => {
    expect(nextTheme("system")).toBe("light");
    expect(nextTheme("light")).toBe("dark");
    expect(nextTheme("dark")).toBe("system");
    expect(nextTheme("blue")).toBe("system");
  });

  it("sets data-theme except for system and passes every value to the core unchanged", async () => {
    const root = new FakeRoot();
    applyTheme("dark", root);
    expect(root.attrs.get("data-theme")).toBe("dark");
    applyTheme("system", root);
    expect(root.attrs.has("data-theme")).toBe(false);
    applyTheme("blue", root);
    expect(root.attrs.get("data-theme")).toBe("blue");
    await Promise.resolve();
    expect(fake.calls.filter((c) => c.name === "set_native_theme").map((c) => c.args.theme)).toEqual([
      "dark",
      "system",
      "blue",
    ]);
  });

  it("ignores a failing core", async () => {
    fake.commands.set("set_native_theme", () => {
      throw new Error("x");
    });
    const root = new FakeRoot();
    expect(() => applyTheme("light", root)).not.toThrow();
    await new Promise((r) => setTimeout(r, 0));
    expect(root.attrs.get("data-theme")).toBe("light");
  });

  it("names an unknown value as system", () => {
    expect(themeNameKey("blue")).toBe("settings.themeSystem");
    expect(themeNameKey("dark")).toBe("settings.themeDark");
  });
});
