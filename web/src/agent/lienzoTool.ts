// The carousel tool: one tool with verbs that build, read, change, export and show the Canvas's
// current deck. Agents write these arguments, so every member is checked and a mistake is named
// rather than quietly producing a blank slide. The deck work itself is the Canvas's service.
import { invoke } from "../ipc";
import { loadSettings } from "../shell/settings";
import { BACKGROUNDS, DECK_SIZES, isLayoutKey, LAYOUTS, MAX_PAGES, type LayoutKey } from "../canvas/model";
import { PDF_QUALITIES, type PdfQuality } from "../canvas/render";
import { lienzo, type LoadedSource, type PageRequest } from "../canvas/lienzo";
import { captureHost } from "./captureHost";
import type { AgentTool, ToolArgs } from "./tools";
import { errorMessage } from "../shell/status";

const HINT = 'Call the "catalog" verb for the exact argument shapes.';
const MAX_IMAGES = 9;
const MAX_TITLE = 400;
const MAX_BODY = 2000;

class ToolError extends Error {}
const fail = (message: string): never => {
  throw new ToolError(message);
};

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// ---- the verb table ------------------------------------------------------------------------------

interface ArgInfo {
  name: string;
  type: string;
  required?: true;
  description: string;
}

const deckIdArg: ArgInfo = {
  name: "deck_id",
  type: "string",
  description:
    "The deck to act on, from a previous create/get. Optional: omitted means the current deck. If it names a deck that was replaced (the user started a new carousel, or cleared this one), the call fails instead of overwriting the new one.",
};

const VERBS: readonly { verb: string; summary: string; args: ArgInfo[] }[] = [
  {
    verb: "catalog",
    summary:
      "Everything you need before building a carousel: the other verbs and their arguments, the size presets, the layout templates, the background and quality options, and the limits. Call this first.",
    args: [],
  },
  {
    verb: "create",
    summary:
      "Build a carousel from a complete list of pages, replacing whatever deck is current. This is the main verb: pass the whole deck in one call rather than adding pages one at a time. Returns the new deck_id and a list of warnings (text that had to be shrunk or clipped, images with no slot in their layout) — read them, they are how you find out the slides came out wrong.",
    args: [
      { name: "pages", type: "object[]", required: true, description: "The pages, in the order they will be read. Each one has the shape described by `page_shape`." },
      {
        name: "size",
        type: "string",
        description:
          'Size preset key, e.g. "4:5". Defaults to 4:5, which is the one that reads best in the LinkedIn mobile feed. Every page in a carousel shares one size (LinkedIn applies the first page\'s aspect ratio to the whole document).',
      },
      {
        name: "background",
        type: "string",
        description:
          'Background for every page: a hex color like "#0f172a", or "transparent" (which becomes white in the PDF). The text color is picked automatically to contrast with it.',
      },
      {
        name: "font_scale",
        type: "number",
        description:
          "Multiplier for the automatic text size, between 0.5 and 2. Leave it out unless the text comes out too small or too large for your taste; sizing is automatic.",
      },
    ],
  },
  {
    verb: "get",
    summary:
      "Read the current deck back: its size, background, and every page with its layout, text and images. Use this to check what you built, or to see a carousel the user assembled by hand in the app before you change it.",
    args: [deckIdArg],
  },
  {
    verb: "set_page",
    summary:
      "Change one page of the current deck, for fixing a single slide without rebuilding the whole carousel. Replacing a page is idempotent; inserting is not, so a retry with insert:true adds a second copy.",
    args: [
      deckIdArg,
      { name: "index", type: "integer", required: true, description: "Which page, counting from 0. An index equal to the page count appends a new page at the end." },
      {
        name: "page",
        type: "object",
        description: "One page: { layout, title, body, images }. See `page_shape` in this catalog. Unknown fields are rejected, so check the spelling.",
      },
      { name: "insert", type: "boolean", description: "Insert the page at this index instead of replacing what is there, pushing the rest back. Default false." },
      {
        name: "delete",
        type: "boolean",
        description: "Delete the page at this index instead of writing one. A deck always keeps at least one page, so deleting the only page fails.",
      },
    ],
  },
  {
    verb: "export_pdf",
    summary:
      "Render the current deck to a PDF file and return its path. This is the deliverable: a LinkedIn carousel is posted as a PDF document. No save dialog is shown.",
    args: [
      deckIdArg,
      { name: "path", type: "string", description: "Absolute path to write, ending in .pdf. Omit it to write into the app's configured save folder with a generated name." },
      {
        name: "quality",
        type: "string",
        description: 'One of high|medium|low|png. Default high. The first three embed JPEG (far smaller at the same resolution); "png" is lossless and much heavier.',
      },
      {
        name: "overwrite",
        type: "boolean",
        description: "Allow replacing a file that already exists at `path`. Default false, so a retry cannot quietly destroy something.",
      },
    ],
  },
  {
    verb: "open",
    summary:
      "Show the deck in the app's Canvas window so the user can look at it and adjust it by hand. Use this to hand your draft over — it does not export anything. Requires the Canvas feature to be enabled in the app.",
    args: [deckIdArg, { name: "index", type: "integer", description: "Page to select when the window opens, counting from 0." }],
  },
];

const VERB_NAMES = VERBS.map((v) => v.verb);

// ---- argument readers ----------------------------------------------------------------------------

function readText(args: ToolArgs, name: string): string | undefined {
  const v = args[name];
  if (v === undefined || v === null) return undefined;
  if (typeof v !== "string") fail(`\`${name}\` must be a string. ${HINT}`);
  return v as string;
}

function toNumber(v: unknown): unknown {
  return typeof v === "string" && v.trim() !== "" ? Number(v) : v;
}

function readInteger(args: ToolArgs, name: string, required = false): number | undefined {
  const raw = args[name];
  if (raw === undefined || raw === null) {
    if (required) fail(`\`${name}\` is required and must be an integer. ${HINT}`);
    return undefined;
  }
  const v = toNumber(raw);
  if (typeof v !== "number" || !Number.isInteger(v)) fail(`\`${name}\` must be an integer. ${HINT}`);
  return v as number;
}

function readBoolean(args: ToolArgs, name: string): boolean {
  const v = args[name];
  if (v === undefined || v === null) return false;
  if (typeof v !== "boolean") fail(`\`${name}\` must be true or false. ${HINT}`);
  return v as boolean;
}

function readNumberIn(args: ToolArgs, name: string, min: number, max: number): number | undefined {
  const raw = args[name];
  if (raw === undefined || raw === null) return undefined;
  const v = toNumber(raw);
  if (typeof v !== "number" || !Number.isFinite(v)) fail(`\`${name}\` must be a number. ${HINT}`);
  if ((v as number) < min || (v as number) > max) fail(`\`${name}\` must be between ${min} and ${max}. ${HINT}`);
  return v as number;
}

function readChoice<T extends string>(args: ToolArgs, name: string, values: readonly T[]): T | undefined {
  const v = readText(args, name);
  if (v === undefined) return undefined;
  if (!(values as readonly string[]).includes(v)) fail(`\`${name}\` must be one of ${values.join(", ")}. ${HINT}`);
  return v as T;
}

// ---- pages ---------------------------------------------------------------------------------------

type ImageRef = { captureId: string } | { path: string };

interface PageArg {
  layout?: LayoutKey;
  title?: string;
  body?: string;
  images: ImageRef[];
}

const PAGE_FIELDS = ["layout", "title", "body", "images"];

export function checkPage(raw: unknown, label: string): PageArg {
  if (!isPlainObject(raw)) fail(`${label} must be an object. ${HINT}`);
  const page = raw as Record<string, unknown>;
  for (const k of Object.keys(page)) {
    if (!PAGE_FIELDS.includes(k)) fail(`${label}: unknown field \`${k}\`. Allowed: layout, title, body, images. ${HINT}`);
  }
  if (page.layout !== undefined && !isLayoutKey(page.layout))
    fail(`${label}.layout: unknown layout ${JSON.stringify(page.layout)}. One of: ${LAYOUTS.map((l) => l.key).join(", ")}.`);
  const images: ImageRef[] = [];
  if (page.images !== undefined) {
    if (!Array.isArray(page.images)) fail(`${label}.images must be an array of { captureId } or { path } objects. ${HINT}`);
    const list = page.images as unknown[];
    if (list.length > MAX_IMAGES) fail(`${label}.images has ${list.length} entries, over the ${MAX_IMAGES} per page limit.`);
    list.forEach((entry, j) => {
      const at = `${label}.images[${j}]`;
      if (typeof entry === "string")
        fail(
          `${at} is a bare string; say which it is: { "captureId": "…" } for a capture in the app's history, or { "path": "/abs/file.png" } for a file on disk.`,
        );
      if (!isPlainObject(entry)) fail(`${at} must be an object. ${HINT}`);
      const ref = entry as Record<string, unknown>;
      for (const k of Object.keys(ref)) {
        if (k !== "captureId" && k !== "path") fail(`${at}: unknown field \`${k}\`. Allowed: captureId, path.`);
      }
      const hasId = typeof ref.captureId === "string" && ref.captureId !== "";
      const hasPath = typeof ref.path === "string" && ref.path !== "";
      if (hasId === hasPath) fail(`${at} needs exactly one of captureId or path${hasId ? ", not both" : ""}.`);
      if (hasPath) {
        const path = ref.path as string;
        if (/^[\\/]{2}/.test(path)) fail(`${at}.path must be a local path, not a network or device path (got ${path}).`);
        images.push({ path });
      } else {
        images.push({ captureId: ref.captureId as string });
      }
    });
  }
  const out: PageArg = { images };
  if (page.layout !== undefined) out.layout = page.layout as LayoutKey;
  for (const [member, limit] of [
    ["title", MAX_TITLE],
    ["body", MAX_BODY],
  ] as const) {
    const v = page[member];
    if (v === undefined) continue;
    if (typeof v !== "string") fail(`${label}.${member} must be a string. ${HINT}`);
    const text = v as string;
    if (text.length > limit) fail(`${label}.${member} is ${text.length} characters, over the ${limit} limit — a slide cannot hold that much text.`);
    out[member] = text;
  }
  return out;
}

// Loads every image of the pages; a capture or a file used twice in one call is loaded once.
async function loadPages(pages: readonly PageArg[], labels: readonly string[]): Promise<PageRequest[]> {
  const cache = new Map<string, Promise<LoadedSource>>();
  const load = (ref: ImageRef): Promise<LoadedSource> => {
    const key = "captureId" in ref ? `cap:${ref.captureId}` : `file:${ref.path}`;
    let p = cache.get(key);
    if (!p) {
      p = (async () => {
        const src =
          "captureId" in ref
            ? (await captureHost.triggerFor(captureHost.resolveId(ref.captureId))).image
            : await invoke<string>("load_image_file", { path: ref.path });
        return lienzo.loadSource(src);
      })();
      cache.set(key, p);
    }
    return p;
  };
  const out: PageRequest[] = [];
  for (let i = 0; i < pages.length; i++) {
    const images: LoadedSource[] = [];
    for (let j = 0; j < pages[i].images.length; j++) {
      try {
        images.push(await load(pages[i].images[j]));
      } catch (e) {
        fail(`${labels[i]}.images[${j}]: ${errorMessage(e)}`);
      }
    }
    const { images: _refs, ...rest } = pages[i];
    out.push({ ...rest, images });
  }
  return out;
}

function unwrap<T>(r: { ok: true; value: T } | { ok: false; error: string }): T {
  if (!r.ok) fail(r.error);
  return (r as { ok: true; value: T }).value;
}

// ---- the verbs -----------------------------------------------------------------------------------

function catalog() {
  const data = lienzo.catalog();
  return {
    verbs: VERBS,
    size_presets: data.size_presets,
    layouts: data.layouts,
    backgrounds: {
      suggested: BACKGROUNDS.map((b) => b.value),
      note: 'Any hex color works, plus "transparent" (which the PDF renders as white). Text color is chosen automatically for contrast, so a dark background gets light text without you asking.',
    },
    quality: [...PDF_QUALITIES],
    page_shape:
      '{ layout: "text"|"fit"|"fill"|"stack2"|"grid"|"free", title?: string, body?: string, images?: [{ captureId }|{ path }] } — every field optional, unknown fields rejected. Text is auto-sized to fit; you do not set font sizes or coordinates.',
    limits: {
      max_pages: MAX_PAGES,
      max_images_per_page: MAX_IMAGES,
      max_title_chars: MAX_TITLE,
      max_body_chars: MAX_BODY,
      images_by_reference_only:
        "Images are passed as a captureId (from the `capture` tool or the app's history) or an absolute file path. You cannot inline image data: requests to this server are capped at 256 KB and one slide-sized PNG is bigger than that.",
      export_is_synchronous: "export_pdf renders every page and returns when the file is written, so keep decks within the page limit.",
    },
    canvas_window_available: data.canvas_window_available,
    workflow:
      'A LinkedIn carousel is posted as a PDF. Typical run: (1) build the deck in ONE create call — an opening slide with layout "text" that states the hook, content slides using "fit" for screenshots, a closing "text" slide with the call to action; (2) read the returned warnings and fix any slide with set_page; (3) call export_pdf and give the user the path. Use open if you want the user to review it in the app before posting.',
  };
}

const HEX_COLOUR = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/;

async function create(args: ToolArgs) {
  const raw = args.pages;
  if (!Array.isArray(raw)) fail(`\`pages\` is required and must be an array of page objects. ${HINT}`);
  const list = raw as unknown[];
  if (list.length === 0) fail("`pages` is empty — a carousel needs at least one page.");
  if (list.length > MAX_PAGES) fail(`\`pages\` has ${list.length} entries, over the ${MAX_PAGES} page limit for one carousel.`);
  const labels = list.map((_, i) => `pages[${i}]`);
  const pages = list.map((p, i) => checkPage(p, labels[i]));
  const size = readChoice(args, "size", DECK_SIZES.map((d) => d.key)) ?? DECK_SIZES[0].key;
  const background = readText(args, "background");
  const fontScale = readNumberIn(args, "font_scale", 0.5, 2);
  const requests = await loadPages(pages, labels);
  let bg = "#ffffff";
  if (background !== undefined) {
    if (background !== "transparent" && !HEX_COLOUR.test(background))
      fail(
        `\`background\` must be a hex color like "#0f172a" or "transparent" (got ${JSON.stringify(background)}). Handy ones: #ffffff, #0f172a, #f1f5f9, #111111, transparent.`,
      );
    bg = background;
  }
  return lienzo.create(requests, size, bg, fontScale);
}

async function setPage(args: ToolArgs) {
  const deckId = readText(args, "deck_id");
  unwrap(lienzo.get(deckId));
  const index = readInteger(args, "index", true) as number;
  const del = readBoolean(args, "delete");
  const insert = readBoolean(args, "insert");
  if (del) {
    if (args.page !== undefined && args.page !== null) fail("pass either `page` (to write) or `delete: true` (to remove), not both.");
    if (insert) fail("`insert` and `delete` cannot both be set.");
    return unwrap(lienzo.delete_page(deckId, index));
  }
  const page = checkPage(args.page, "page");
  const [request] = await loadPages([page], ["page"]);
  return unwrap(lienzo.set_page(deckId, index, request, insert));
}

async function exportPdf(args: ToolArgs) {
  const deckId = readText(args, "deck_id");
  unwrap(lienzo.get(deckId));
  const quality: PdfQuality = readChoice(args, "quality", PDF_QUALITIES) ?? "high";
  const path = readText(args, "path");
  const overwrite = readBoolean(args, "overwrite");
  let saveFolder: string | null = null;
  if (path === undefined) {
    try {
      saveFolder = (await loadSettings()).saveFolder || null;
    } catch {
      saveFolder = null;
    }
  }
  return unwrap(await lienzo.export_pdf({ deckId, path, quality, overwrite, saveFolder }));
}

function open(args: ToolArgs) {
  const deckId = readText(args, "deck_id");
  unwrap(lienzo.get(deckId));
  return unwrap(lienzo.open(deckId, readInteger(args, "index")));
}

const RUN: Record<string, (args: ToolArgs) => unknown> = {
  catalog,
  create,
  get: (args) => unwrap(lienzo.get(readText(args, "deck_id"))),
  set_page: setPage,
  export_pdf: exportPdf,
  open,
};

export async function runLienzo(input: ToolArgs): Promise<unknown> {
  const verb = typeof input.verb === "string" ? input.verb.trim() : "";
  if (verb === "") fail(`\`verb\` is required. One of: ${VERB_NAMES.join(", ")}. Start with "catalog".`);
  const entry = VERBS.find((v) => v.verb === verb);
  if (!entry) fail(`unknown verb "${verb}". One of: ${VERB_NAMES.join(", ")}.`);
  const rawArgs = input.args ?? {};
  if (!isPlainObject(rawArgs)) fail(`\`args\` must be an object. ${HINT}`);
  const args = rawArgs as ToolArgs;
  const allowed = entry!.args.map((a) => a.name);
  for (const k of Object.keys(args)) {
    if (!allowed.includes(k))
      fail(
        allowed.length === 0
          ? `verb "${verb}": unknown field \`${k}\`. This verb takes no arguments. ${HINT}`
          : `verb "${verb}": unknown field \`${k}\`. Allowed: ${allowed.join(", ")}. ${HINT}`,
      );
  }
  return RUN[verb](args);
}

export const lienzoTool: AgentTool = {
  name: "lienzo",
  description:
    'Build image carousels (LinkedIn-style multi-page documents) from screenshots and text, and export them as PDF. One tool, many verbs: call it with verb:"catalog" first — that returns every verb with its arguments, plus the page sizes, layout templates and limits. Text is auto-sized and laid out for you: you never pass coordinates or font sizes. Images go by reference (a captureId from the `capture` tool, or an absolute file path), never inline.',
  inputSchema: {
    type: "object",
    properties: {
      verb: { type: "string", enum: [...VERB_NAMES], description: 'Which operation to run. Start with "catalog" to learn the arguments of the rest.' },
      args: {
        type: "object",
        description:
          'Arguments for the chosen verb, as documented by verb:"catalog". Unknown fields are rejected rather than ignored, so a typo fails loudly instead of quietly producing a blank slide.',
      },
    },
    required: ["verb"],
  },
  handler: runLienzo,
};
