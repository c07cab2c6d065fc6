import { describe, expect, it } from "vitest";
import { nativeMenuAllowed, type SelectionLike } from "./contextMenu";

function el(tagName: string, opts: { type?: string; editable?: boolean; marked?: boolean } = {}) {
  return {
    tagName,
    isContentEditable: !!opts.editable,
    getAttribute: (n: string) => (n === "type" ? (opts.type ?? null) : null),
    closest: (sel: string) => (sel === "[data-native-menu]" && opts.marked ? {} : null),
  };
}

function selection(collapsed: boolean, rect = { left: 10, right: 100, top: 10, bottom: 30 }): SelectionLike {
  return { isCollapsed: collapsed, rangeCount: 1, getRangeAt: () => ({ getClientRects: () => [rect] }) };
}

describe("context-menu rule", () => {
  it.each([
    ["text area", el("TEXTAREA"), true],
    ["content-editable", el("DIV", { editable: true }), true],
    ["input without type", el("INPUT"), true],
    ["password input", el("input", { type: "Password" }), true],
    ["number input", el("INPUT", { type: "number" }), true],
    ["check box", el("INPUT", { type: "checkbox" }), false],
    ["button", el("BUTTON"), false],
    ["image", el("IMG"), false],
    ["not an element", { nodeType: 3 }, false],
  ])("%s", (_name, target, allowed) => {
    expect(nativeMenuAllowed(target, 0, 0, null)).toBe(allowed);
  });

  it("opens on a selection inside a marked element only where the pointer is on it", () => {
    const marked = el("SPAN", { marked: true });
    expect(nativeMenuAllowed(marked, 50, 20, selection(false))).toBe(true);
    expect(nativeMenuAllowed(marked, 150, 20, selection(false))).toBe(false);
    expect(nativeMenuAllowed(marked, 50, 20, selection(true))).toBe(false);
    expect(nativeMenuAllowed(el("SPAN"), 50, 20, selection(false))).toBe(false);
  });
});
