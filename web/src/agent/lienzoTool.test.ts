import { afterEach, describe, expect, it } from "vitest";
import { setBridgeForTesting } from "../ipc";
import { deckStore } from "../canvas/store";
import { runLienzo } from "./lienzoTool";

const HINT = 'Call the "catalog" verb for the exact argument shapes.';

async function outcome(input: Record<string, unknown>): Promise<unknown> {
  try {
    return await runLienzo(input);
  } catch (e) {
    return (e as Error).message;
  }
}

const text = (n: number) => "x".repeat(n);

afterEach(() => {
  deckStore.resetForTesting();
  setBridgeForTesting(null);
});

describe("the carousel tool's refusals", () => {
  it.each<[string, Record<string, unknown>, string]>([
    ["no verb", {}, '`verb` is required. One of: catalog, create, get, set_page, export_pdf, open. Start with "catalog".'],
    ["a capitalised verb", { verb: "Create" }, 'unknown verb "Create". One of: catalog, create, get, set_page, export_pdf, open.'],
    ["args not an object", { verb: "get", args: [1] }, `\`args\` must be an object. ${HINT}`],
    ["catalog with a member", { verb: "catalog", args: { x: 1 } }, `verb "catalog": unknown field \`x\`. This verb takes no arguments. ${HINT}`],
    ["get with a typo", { verb: "get", args: { deckid: "d" } }, `verb "get": unknown field \`deckid\`. Allowed: deck_id. ${HINT}`],
    ["create without pages", { verb: "create", args: {} }, `\`pages\` is required and must be an array of page objects. ${HINT}`],
    ["create with no page", { verb: "create", args: { pages: [] } }, "`pages` is empty — a carousel needs at least one page."],
    ["21 pages", { verb: "create", args: { pages: Array(21).fill({}) } }, "`pages` has 21 entries, over the 20 page limit for one carousel."],
    ["a page that is a string", { verb: "create", args: { pages: ["hola"] } }, `pages[0] must be an object. ${HINT}`],
    ["an unknown page member", { verb: "create", args: { pages: [{ titel: "a" }] } }, `pages[0]: unknown field \`titel\`. Allowed: layout, title, body, images. ${HINT}`],
    ["an unknown layout", { verb: "create", args: { pages: [{ layout: "hero" }] } }, 'pages[0].layout: unknown layout "hero". One of: free, text, fit, fill, stack2, grid.'],
    ["images not an array", { verb: "create", args: { pages: [{ images: "a.png" }] } }, `pages[0].images must be an array of { captureId } or { path } objects. ${HINT}`],
    ["ten images", { verb: "create", args: { pages: [{ images: Array(10).fill({ path: "/a.png" }) }] } }, "pages[0].images has 10 entries, over the 9 per page limit."],
    [
      "a bare string image",
      { verb: "create", args: { pages: [{}, { images: ["c1"] }] } },
      'pages[1].images[0] is a bare string; say which it is: { "captureId": "…" } for a capture in the app\'s history, or { "path": "/abs/file.png" } for a file on disk.',
    ],
    ["both references", { verb: "create", args: { pages: [{ images: [{ captureId: "c", path: "/a.png" }] }] } }, "pages[0].images[0] needs exactly one of captureId or path, not both."],
    ["no reference", { verb: "create", args: { pages: [{ images: [{ captureId: "" }] }] } }, "pages[0].images[0] needs exactly one of captureId or path."],
    ["an unknown image member", { verb: "create", args: { pages: [{ images: [{ url: "x" }] }] } }, "pages[0].images[0]: unknown field `url`. Allowed: captureId, path."],
    ["a network path", { verb: "create", args: { pages: [{ images: [{ path: "\\\\srv/x.png" }] }] } }, "pages[0].images[0].path must be a local path, not a network or device path (got \\\\srv/x.png)."],
    ["a title of 401", { verb: "create", args: { pages: [{ title: text(401) }] } }, "pages[0].title is 401 characters, over the 400 limit — a slide cannot hold that much text."],
    ["a body that is a number", { verb: "create", args: { pages: [{ body: 3 }] } }, `pages[0].body must be a string. ${HINT}`],
    ["a font scale of 3", { verb: "create", args: { pages: [{ title: "a" }], font_scale: 3 } }, `\`font_scale\` must be between 0.5 and 2. ${HINT}`],
    ["an unknown size", { verb: "create", args: { pages: [{ title: "a" }], size: "3:2" } }, `\`size\` must be one of 4:5, 1:1, 16:9. ${HINT}`],
    [
      "a colour name",
      { verb: "create", args: { pages: [{ title: "a" }], background: "navy" } },
      '`background` must be a hex color like "#0f172a" or "transparent" (got "navy"). Handy ones: #ffffff, #0f172a, #f1f5f9, #111111, transparent.',
    ],
    ["set_page without index", { verb: "set_page", args: {} }, `\`index\` is required and must be an integer. ${HINT}`],
    ["set_page with a fractional index", { verb: "set_page", args: { index: 1.5 } }, `\`index\` must be an integer. ${HINT}`],
    ["delete with a page", { verb: "set_page", args: { index: 0, delete: true, page: {} } }, "pass either `page` (to write) or `delete: true` (to remove), not both."],
    ["delete and insert", { verb: "set_page", args: { index: 0, delete: true, insert: true } }, "`insert` and `delete` cannot both be set."],
    ["delete given as a string", { verb: "set_page", args: { index: 0, delete: "yes" } }, `\`delete\` must be true or false. ${HINT}`],
    ["set_page without a page", { verb: "set_page", args: { index: 0 } }, `page must be an object. ${HINT}`],
    ["export of an empty deck", { verb: "export_pdf", args: { path: "/tmp/x.pdf" } }, "the deck is empty — every page has no text and no images. Build it with the create verb first."],
    ["an unknown quality", { verb: "export_pdf", args: { quality: "best" } }, `\`quality\` must be one of high, medium, low, png. ${HINT}`],
    ["open without the Canvas", { verb: "open", args: {} }, "the Canvas window is not available: turn on Canvas in Preferences → Extras and make sure Corvalinth Screen Capture is running. The deck itself is fine — you can still export it to PDF."],
  ])("%s", async (_what, input, expected) => {
    expect(await outcome(input)).toBe(expected);
  });
});

describe("the carousel tool's verbs", () => {
  it("create, get, set_page and a replaced deck", async () => {
    const made = (await runLienzo({
      verb: "create",
      args: { pages: [{ layout: "text", title: "Hola" }, { body: "dos" }], background: "#0F172A", font_scale: "1.5" },
    })) as { deck_id: string; size: unknown; pages: number; warnings: string[] };
    expect(made).toMatchObject({ size: { key: "4:5", w: 1080, h: 1350 }, pages: 2 });
    const got = (await runLienzo({ verb: "get", args: { deck_id: made.deck_id } })) as Record<string, unknown>;
    expect(got).toMatchObject({ deck_id: made.deck_id, background: "#0F172A", font_scale: 1.5 });
    expect((got.pages as unknown[])[1]).toEqual({ index: 1, layout: "free", title: "", body: "dos", images: [], annotations: 0, empty: false });

    expect(await runLienzo({ verb: "set_page", args: { index: 2, page: { title: "tres" } } })).toMatchObject({ action: "inserted", index: 2, pages: 3 });
    expect(await outcome({ verb: "set_page", args: { index: 4, page: {} } })).toBe("index 4 is past the end of the deck (3 pages); use 3 to append.");
    expect(await runLienzo({ verb: "set_page", args: { index: 0, delete: true } })).toMatchObject({ action: "deleted", pages: 2 });

    const second = (await runLienzo({ verb: "create", args: { pages: [{ title: "otra" }] } })) as { deck_id: string };
    expect(await outcome({ verb: "get", args: { deck_id: made.deck_id } })).toBe(
      `deck_id ${made.deck_id} is no longer the current deck (it is ${second.deck_id}) — the deck was replaced. Call the "get" verb to read the current one, or "create" to start over.`,
    );
    expect(await outcome({ verb: "set_page", args: { index: 0, delete: true } })).toBe(
      "cannot delete the last page of a deck; replace it instead, or start over with create.",
    );
  });

  it("a failing create replaces nothing", async () => {
    const before = deckStore.get().deckId;
    expect(await outcome({ verb: "create", args: { pages: [{ images: [{ captureId: "c1" }] }] } })).toBe(
      "pages[0].images[0]: The app window isn't ready (is Corvalinth Screen Capture running?).",
    );
    expect(deckStore.get().deckId).toBe(before);
  });

  it("export checks the path before the file system, and refuses an existing file", async () => {
    await runLienzo({ verb: "create", args: { pages: [{ title: "a" }] } });
    for (const [path, msg] of [
      ["\\\\srv\\x.pdf", "`path` must be a local path, not a network or device path (got \\\\srv\\x.pdf)."],
      ["/tmp/x.png", "`path` must end in .pdf (got /tmp/x.png)."],
      ["deck.PDF", "`path` must be absolute (got deck.PDF). Omit it to use the app's save folder."],
    ]) {
      expect(await outcome({ verb: "export_pdf", args: { path } })).toBe(msg);
    }
    setBridgeForTesting({
      commands: { postMessage: async (m: unknown) => ((m as { cmd: string }).cmd === "path_exists" ? true : null) },
      shell: { postMessage: async () => null },
    });
    expect(await outcome({ verb: "export_pdf", args: { path: "/tmp/ya.pdf" } })).toBe(
      "/tmp/ya.pdf already exists. Pass overwrite: true to replace it, or omit `path` to write a fresh timestamped file into the app's save folder.",
    );
  });

  it("the catalog", async () => {
    const c = (await runLienzo({ verb: "catalog" })) as Record<string, unknown>;
    expect((c.verbs as { verb: string }[]).map((v) => v.verb)).toEqual(["catalog", "create", "get", "set_page", "export_pdf", "open"]);
    expect(c.size_presets).toEqual([
      { key: "4:5", w: 1080, h: 1350, default: true },
      { key: "1:1", w: 1080, h: 1080 },
      { key: "16:9", w: 1920, h: 1080 },
    ]);
    expect((c.layouts as { layout: string; images: string }[]).map((l) => [l.layout, l.images])).toEqual([
      ["free", "0+"], ["text", "0"], ["fit", "1"], ["fill", "1"], ["stack2", "2"], ["grid", "2+"],
    ]);
    expect((c.backgrounds as { suggested: string[] }).suggested).toEqual(["#ffffff", "#0f172a", "#f1f5f9", "#111111", "transparent"]);
    expect(c.quality).toEqual(["high", "medium", "low", "png"]);
    expect(c.canvas_window_available).toBe(false);
  });
});
