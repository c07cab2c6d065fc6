import { describe, expect, it } from "vitest";
import { cacheKey, fingerprint } from "../../mainwindow/thumbnails";

// The strip's thumbnails are cached by a hash that reads a sample of a long image text (every
// k-th character of the head, all of the last 512), so a multi-megabyte data URL is not scanned.
describe("the thumbnail cache's content hash", () => {
  const L = 100_000; // head of 99,488 characters: every 12th is read
  const base = "A".repeat(L);
  const changed = (i: number) => `${base.slice(0, i)}B${base.slice(i + 1)}`;

  it.each([
    ["the first character", 0, true],
    ["a sampled character of the head", 12 * 4000, true],
    ["a character between samples", 12 * 4000 + 5, false],
    ["the last character of the head, between samples", L - 513, false],
    ["the first of the last 512", L - 512, true],
    ["the last character", L - 1, true],
  ])("a change at %s (index %i) changes it: %s", (_, i, differs) => {
    expect(fingerprint(changed(i)) !== fingerprint(base)).toBe(differs);
  });

  it("keeps the length in the key, and the pixel size beside it", () => {
    expect(fingerprint(base).split(":")[0]).toBe(String(L));
    expect(fingerprint(`${base}A`)).not.toBe(fingerprint(base));
    expect(cacheKey(base, 312, 52)).not.toBe(cacheKey(base, 468, 78));
  });

  it("reads every character of a short text", () => {
    const short = "data:image/png;base64,iVBORw0KGgo";
    for (let i = 0; i < short.length; i++) {
      expect(fingerprint(`${short.slice(0, i)}#${short.slice(i + 1)}`)).not.toBe(fingerprint(short));
    }
  });
});
