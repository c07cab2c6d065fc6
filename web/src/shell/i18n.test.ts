import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  byCount,
  currentLanguage,
  fillPlaceholders,
  formatKeyCombo,
  resolveLanguageSetting,
  resolveLanguageTag,
  setLanguage,
  setLanguageTagSourceForTesting,
  subscribeLanguage,
  translate,
  withEnglish,
} from "./i18n";

let tag: string | undefined = "en-US";
beforeEach(() => {
  tag = "en-US";
  setLanguageTagSourceForTesting(() => tag);
});
afterEach(() => setLanguageTagSourceForTesting(null));

describe("language resolution", () => {
  it.each([
    ["es-AR", "es"],
    ["es", "es"],
    ["ES-419", "es"],
    ["es-MX", "es"],
    ["en-US", "en"],
    ["en-GB", "en"],
    ["pt-BR", "en"],
    ["fr", "en"],
    ["", "en"],
    [undefined, "en"],
  ])("the web view reporting %s gives %s", (t, lang) => {
    expect(resolveLanguageTag(t)).toBe(lang);
  });

  it("reads the web view again each time auto is applied, and treats unknown values as auto", () => {
    tag = "es-AR";
    expect(resolveLanguageSetting("auto")).toBe("es");
    tag = "de-DE";
    expect(resolveLanguageSetting("auto")).toBe("en");
    expect(resolveLanguageSetting("klingon")).toBe("en");
    expect(resolveLanguageSetting(42)).toBe("en");
    expect(resolveLanguageSetting("es")).toBe("es");
  });

  it("starts in the web view's language before any setting is read", () => {
    tag = "es-UY";
    setLanguageTagSourceForTesting(() => tag);
    expect(currentLanguage()).toBe("es");
  });

  it("tells subscribers once per real change and never for the current language", () => {
    let calls = 0;
    const stop = subscribeLanguage(() => calls++);
    setLanguage("en");
    expect(calls).toBe(0);
    setLanguage("es");
    setLanguage("es");
    expect(calls).toBe(1);
    expect(currentLanguage()).toBe("es");
    tag = "en-AU";
    setLanguage("auto");
    expect(calls).toBe(2);
    stop();
    setLanguage("es");
    expect(calls).toBe(2);
  });
});

describe("translate", () => {
  it("fills the key labels without being passed", () => {
    setLanguage("en");
    expect(translate("app.captureScreenTitle")).toBe("Capture the active screen (Ctrl+Shift+2)");
    expect(translate("canvas.zoomIn")).toBe("Zoom in (Ctrl + wheel)");
    setLanguage("es");
    expect(translate("app.statusShortcutsReady")).toBe(
      "Atajos listos · Ctrl+Shift+2 full · Ctrl+Shift+7 región · Ctrl+Shift+8 texto",
    );
  });

  it("lets a caller's value replace a key label in that one text", () => {
    setLanguage("en");
    expect(translate("app.captureScreenTitle", { mod: "Cmd-" })).toBe("Capture the active screen (Cmd-Shift+2)");
    expect(translate("app.captureScreenTitle")).toContain("Ctrl+Shift+2");
  });

  it("keeps outer braces and unfilled placeholders as written", () => {
    setLanguage("en");
    expect(translate("flowEngine.unknownVar", { var: "step_1.output" })).toBe(
      "Variable {{step_1.output}} has no value at this point in the flow.",
    );
    expect(translate("update.lossCaptures")).toBe("{count} unsaved capture(s)");
    expect(translate("update.lossCaptures", { count: 3 })).toBe("3 unsaved capture(s)");
  });

  it("writes numbers in plain decimal form and inserts values without escaping", () => {
    expect(fillPlaceholders("x {n} y {n}", { n: 2.5 })).toBe("x 2.5 y 2.5");
    expect(fillPlaceholders("<{a}>", { a: "<b>&" })).toBe("<<b>&>");
    // pairs work in order on the text earlier pairs produced
    expect(fillPlaceholders("{a}", { a: "{b}", b: "z" })).toBe("z");
    expect(fillPlaceholders("no braces", { a: 1 })).toBe("no braces");
  });

  it("fails on a key that the dictionary lacks instead of inventing a text", () => {
    // The type check refuses the key too; the page still fails loudly if one slips through.
    // @ts-expect-error a key no table holds
    expect(() => translate("app.noSuchKey")).toThrow(/app\.noSuchKey/);
  });

  it("follows the current language", () => {
    setLanguage("es");
    expect(translate("license.accept")).toBe("Acepto");
    setLanguage("en");
    expect(translate("license.accept")).toBe("I Agree");
  });
});

describe("withEnglish", () => {
  it("gives English inside, tells nobody and restores Spanish, also after a failure", () => {
    setLanguage("es");
    let calls = 0;
    subscribeLanguage(() => calls++);
    expect(withEnglish(() => translate("common.cancel"))).toBe("Cancel");
    expect(currentLanguage()).toBe("es");
    expect(() =>
      withEnglish(() => {
        throw new Error(translate("flows.errNotObject"));
      }),
    ).toThrow("The JSON is not a flow (expected an object).");
    expect(currentLanguage()).toBe("es");
    expect(calls).toBe(0);
  });
});

describe("formatKeyCombo and plurals", () => {
  it.each([
    ["{mod}{shift}Z", "Ctrl+Shift+Z"],
    ["{modKey} + wheel", "Ctrl + wheel"],
    ["⇧ / {altKey}", "⇧ / Alt"],
    ["{foo}X", "X"],
    ["{mod_x}X", "X"],
  ])("%s reads %s", (pattern, out) => {
    expect(formatKeyCombo(pattern)).toBe(out);
  });

  it("takes the singular key for exactly one", () => {
    expect(byCount(1, "app.captureSingular", "app.capturePlural")).toBe("app.captureSingular");
    expect(byCount(0, "app.captureSingular", "app.capturePlural")).toBe("app.capturePlural");
    expect(byCount(2, "app.captureSingular", "app.capturePlural")).toBe("app.capturePlural");
  });
});

describe("the page's declared language", () => {
  it("follows the first resolution and every change, but not a moment of English for a log", () => {
    const g = globalThis as { document?: unknown };
    const before = g.document;
    const root = { lang: "es" };
    g.document = { documentElement: root };
    try {
      tag = "en-US";
      expect(currentLanguage()).toBe("en");
      expect(root.lang).toBe("en");
      setLanguage("es");
      expect(root.lang).toBe("es");
      withEnglish(() => translate("app.about"));
      expect(root.lang).toBe("es");
      setLanguage("en");
      expect(root.lang).toBe("en");
    } finally {
      g.document = before;
    }
  });
});
