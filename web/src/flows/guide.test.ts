import { describe, expect, it } from "vitest";
import { guideHtml, guideMarkdown, headingSlug } from "./guide";

describe("flows guide", () => {
  it.each(["es", "en"])("in %s, every in-page link reaches a heading, and it names the Linux data folder", (lang) => {
    const html = guideHtml(lang);
    const plain = (t: string) => t.replace(/<[^>]*>/g, "").replace(/&amp;/g, "&");
    const slugs = [...html.matchAll(/<h([1-4])[^>]*>([\s\S]*?)<\/h\1>/g)].map((m) => headingSlug(plain(m[2])));
    const anchors = [...html.matchAll(/<a href="#([^"]+)"/g)].map((m) => decodeURIComponent(m[1]));
    expect(anchors.length).toBeGreaterThan(0);
    for (const a of anchors) expect(slugs).toContain(a);
    expect(guideMarkdown(lang)).toContain("~/.local/share/com.corvalinth.screencapture/");
    expect(html).toMatch(/<pre><code[^>]*>[\s\S]*appendHorizontalRule/);
  });

  it("slugs drop accents and punctuation", () => {
    expect(headingSlug("¿Dónde viven mis flujos?")).toBe("donde-viven-mis-flujos");
    expect(headingSlug("Receta: Captura a Google Doc (Apps Script)")).toBe("receta-captura-a-google-doc-apps-script");
  });
});
