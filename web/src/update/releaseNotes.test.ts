import { describe, expect, it } from "vitest";
import { pickReleaseNotes, trimReleaseNotes } from "./releaseNotes";

describe("release notes", () => {
  it("drops notes that only repeat the product's name and version", () => {
    expect(trimReleaseNotes("\n\ncorvalinth screen capture V1.8.0\r\n\n")).toBe("");
    expect(trimReleaseNotes("Corvalinth Screen Capture 1.8.0 fixes the tray")).not.toBe("");
  });

  it("keeps 800 characters whole and cuts longer texts", () => {
    const a800 = "a".repeat(800);
    expect(trimReleaseNotes(a800)).toBe(a800);
    expect(trimReleaseNotes("a".repeat(798) + "  b")).toBe(`${"a".repeat(798)}\n…`);
    const breakAt500 = "a".repeat(500) + "\n" + "b".repeat(400);
    expect(trimReleaseNotes(breakAt500)).toBe(`${"a".repeat(500)}\n…`);
    const breakAt300 = "a".repeat(300) + "\n" + "b".repeat(600);
    expect(trimReleaseNotes(breakAt300)).toBe(`${"a".repeat(300)}\n${"b".repeat(499)}\n…`);
  });

  it("prefers the current language's notes unless they are blank", () => {
    const u = { notes: "plain", rawJson: { notes: "plain", notes_i18n: { es: "en español", en: "  " } } };
    expect(pickReleaseNotes(u, "es")).toBe("en español");
    expect(pickReleaseNotes(u, "en")).toBe("plain");
    expect(pickReleaseNotes({ notes: "", rawJson: {} }, "en")).toBe("");
  });
});
