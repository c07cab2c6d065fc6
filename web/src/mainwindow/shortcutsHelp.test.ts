import { afterEach, describe, expect, it } from "vitest";
import { setLanguage, setLanguageTagSourceForTesting } from "../shell/i18n";
import { helpSections, keyLabel } from "./ShortcutsHelp";

describe("shortcuts help labels", () => {
  afterEach(() => setLanguageTagSourceForTesting(null));

  it("renders every label, with its dictionary texts in the current language", () => {
    setLanguageTagSourceForTesting(() => "en");
    const labels = helpSections().flatMap((s) => s.rows.map(([label]) => keyLabel(label)));
    expect(labels).toContain("Ctrl+Shift+2");
    expect(labels.some((l) => l.includes("@"))).toBe(false);
    setLanguage("es");
    const spanish = helpSections().flatMap((s) => s.rows.map(([label]) => keyLabel(label)));
    expect(spanish).not.toEqual(labels);
  });

  it("fails on a label naming a text the dictionary lacks", () => {
    expect(() => keyLabel("{mod} + @shortcuts.noSuchText")).toThrow(/shortcuts\.noSuchText/);
  });
});
