import { describe, expect, it } from "vitest";
import { dictionary } from "./index";

// A text is the sentence itself: a description of how to join pieces ("two line breaks") or a
// stray quote at either end would reach the user verbatim.
describe("texts as the user reads them", () => {
  const quotes = /^["“”«»']|["“”«»']$/;
  const joinNotes = /["”],\s*(a|one|two|three|then)\s+(line break|line breaks|space|new line)/i;

  it("have no quoting artefacts", () => {
    const bad: string[] = [];
    for (const [key, entry] of dictionary) {
      for (const text of [entry.es, entry.en]) {
        if (joinNotes.test(text)) bad.push(`${key}: ${text}`);
      }
    }
    expect(bad).toEqual([]);
  });

  it.each(["es", "en"] as const)("the update dialog's text in %s is two plain paragraphs", (lang) => {
    const text = dictionary.get("update.dialogFound")![lang];
    expect(text).not.toMatch(quotes);
    expect(text).not.toContain('"');
    const paragraphs = text.split("\n\n");
    expect(paragraphs).toHaveLength(2);
    for (const p of paragraphs) expect(p.trim()).toBe(p);
  });
});
