import { describe, expect, it } from "vitest";
import { AGREEMENT_DATE, AGREEMENT_VERSION, agreementText } from "./agreement";
import { dictionary, mergeTables, textTables } from "./index";

const placeholders = (s: string) => [...s.matchAll(/\{([A-Za-z0-9]+)\}/g)].map((m) => m[1]).sort();
const unique = (xs: string[]) => [...new Set(xs)];

describe("text dictionary", () => {
  it("holds 775 keys in 25 areas, each key under its own area", () => {
    expect(dictionary.size).toBe(775);
    expect(Object.keys(textTables)).toHaveLength(25);
    for (const key of dictionary.keys()) {
      expect(key).toMatch(/^[a-z][A-Za-z]*\.[A-Za-z][A-Za-z0-9_-]*(\.[A-Za-z][A-Za-z0-9_-]*)*$/);
    }
  });

  it("has a Spanish and an English text for every key, never empty", () => {
    const empty = [...dictionary].filter(([, e]) => !e.es || !e.en).map(([k]) => k);
    expect(empty).toEqual([]);
  });

  it("uses the same placeholders in both languages", () => {
    const mismatched = [...dictionary]
      .filter(([, e]) => unique(placeholders(e.es)).join() !== unique(placeholders(e.en)).join())
      .map(([k]) => k);
    expect(mismatched).toEqual([]);
  });

  it("keeps the same text in both languages only for names, methods and neutral labels", () => {
    const same = [...dictionary].filter(([, e]) => e.es === e.en).map(([k]) => k);
    expect(same).toHaveLength(35);
    for (const k of ["settings.tabGeneral", "settings.tabWebhook", "panel.tabInfo", "flowSteps.webhook.methodPOST",
      "settings.agentClient.claude-code", "settings.ollamaTitle"]) {
      expect(same).toContain(k);
    }
    // A Spanish text that is really English (or the reverse) would show up here as a mistake.
    const spanishWords = /\b(el|la|los|las|del|para|que|una|con)\b/i;
    const englishWords = /\b(the|and|you|with|from|your)\b/i;
    const words = (s: string) => s.replace(/\{[^}]*\}/g, " ");
    for (const [k, e] of dictionary) {
      if (e.es === e.en) continue;
      expect.soft(englishWords.test(words(e.es)), `${k} es: ${e.es}`).toBe(false);
      expect.soft(spanishWords.test(words(e.en)), `${k} en: ${e.en}`).toBe(false);
    }
  });

  it("completes the agent-client families used by dynamic keys", () => {
    const keys: ReadonlySet<string> = new Set(dictionary.keys());
    for (const id of ["claude-code", "claude-desktop", "cursor", "vscode"]) {
      expect(keys.has(`settings.agentClient.${id}`)).toBe(true);
      expect(keys.has(`settings.agentClientHint.${id}`)).toBe(true);
    }
  });

  it("names Linux facilities, not Windows or macOS ones", () => {
    const foreign = [...dictionary]
      .filter(([, e]) => /Windows|Explorer|Explorador|macOS|⌘/.test(e.es + e.en))
      .map(([k]) => k);
    expect(foreign).toEqual([]);
    expect(dictionary.get("app.sessionMenuRevealWin")?.en).toBe("Show in file manager");
    expect(dictionary.get("settings.nativeOcrNotFound")?.en).toContain("Tesseract");
  });

  it("refuses a key defined twice or outside its area", () => {
    const entry = { es: "a", en: "b" };
    expect(() => mergeTables({ a: { "a.x": entry }, b: { "b.y": entry, "a.x": entry } })).toThrow(/area b/);
    expect(() => mergeTables({ a: { "a.x": entry }, b: {} , c: { "c.x": entry } })).not.toThrow();
  });

  it("carries the agreement in both languages with its version and date", () => {
    expect(AGREEMENT_VERSION).toBe("1.1");
    expect(AGREEMENT_DATE).toBe("2026-06-10");
    for (const lang of ["es", "en"] as const) {
      const text = agreementText(lang);
      expect(text).toContain("1.1");
      expect(text).toContain("2026-06-10");
      expect(text.split("\n").length).toBeGreaterThan(10);
    }
    expect(agreementText("es")).not.toBe(agreementText("en"));
  });
});
