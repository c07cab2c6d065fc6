import { beforeEach, describe, expect, it } from "vitest";
import type { Annotation } from "../editor/annotations/types";
import { emptyOcr, type CaptureItem } from "../capture/captureItem";
import { addCapture, captureListState, resetCaptureListForTesting, updateCapture } from "../capture/captureList";
import { setLanguage, translate } from "../shell/i18n";
import {
  applyPanelPatch,
  detectUrls,
  imageSignature,
  patchPanelState,
  promptOf,
  runDescription,
  runTextRecognition,
  splitError,
  usableCaptureText,
  type PanelRunDeps,
} from "./panelState";

const IMG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==";
const OTHER = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUh==";
const arrow = { id: "a1", type: "arrow", x1: 0, y1: 0, x2: 10, y2: 10 } as unknown as Annotation;
const blur = { id: "b1", type: "blur", x: 1, y: 1, w: 20, h: 20 } as unknown as Annotation;

function item(over: Partial<CaptureItem> = {}): CaptureItem {
  return { id: "c1", image: IMG, annotations: [], createdAt: 0, past: [], future: [], ocr: emptyOcr(), flowRuns: [], ...over };
}

beforeEach(() => {
  setLanguage("es");
  resetCaptureListForTesting();
});

describe("stale rule and the usable text", () => {
  const signed = (c: CaptureItem, text: string, ai = "") =>
    ({ ...c, ocr: { ...c.ocr, text, textSig: imageSignature(c), ai, aiSig: ai ? imageSignature(c) : undefined } });
  const cases: { name: string; change: (c: CaptureItem) => CaptureItem; stale: boolean }[] = [
    { name: "unchanged", change: (c) => c, stale: false },
    { name: "an arrow added", change: (c) => ({ ...c, annotations: [arrow] }), stale: false },
    { name: "a blur added", change: (c) => ({ ...c, annotations: [blur] }), stale: true },
    { name: "the image replaced (a crop)", change: (c) => ({ ...c, image: OTHER }), stale: true },
  ];
  it.each(cases)("$name", ({ change, stale }) => {
    const c = change(signed(item(), "hola"));
    expect(usableCaptureText(c)).toBe(stale ? "" : "hola");
  });

  it("falls back to a fresh description, never to a stale one, and skips an unsigned empty text", () => {
    const base = item();
    const both = signed(base, "", "una ventana");
    expect(usableCaptureText(both)).toBe("una ventana");
    expect(usableCaptureText({ ...both, annotations: [blur] })).toBe("");
    // A text with no signature (never checked) counts as current.
    expect(usableCaptureText({ ...base, ocr: { ...base.ocr, text: "sin firma" } })).toBe("sin firma");
  });
});

describe("patchPanelState", () => {
  it("merges a patch, and with a matching check keeps the result", () => {
    const c = item();
    const sig = imageSignature(c);
    const out = applyPanelPatch(c, { text: "hola", loading: "", textSig: sig }, { sig, kind: "native" });
    expect(out.ocr).toMatchObject({ text: "hola", loading: "", textSig: sig });
  });

  it.each([
    { kind: "native" as const, field: "textError", other: "aiError" },
    { kind: "ai" as const, field: "aiError", other: "textError" },
  ])("drops a $kind result whose capture changed and says so", ({ kind, field, other }) => {
    const before = item({ ocr: { ...emptyOcr(), loading: kind, text: "viejo" } });
    const sig = imageSignature(before);
    const after = { ...before, annotations: [blur] };
    const out = applyPanelPatch(after, { text: "nuevo", ai: "nuevo", loading: "" }, { sig, kind });
    expect(out.ocr.loading).toBe("");
    expect((out.ocr as unknown as Record<string, string>)[field]).toBe(translate("ocr.staleDiscarded"));
    expect((out.ocr as unknown as Record<string, string>)[other]).toBe("");
    expect(out.ocr.text).toBe("viejo");
    expect(out.ocr.ai).toBe("");
  });

  it("patches the capture by id in the list and leaves the others alone", () => {
    const a = addCapture(IMG);
    const b = addCapture(OTHER);
    patchPanelState(a, { prompt: "¿qué dice?" });
    const items = captureListState().items;
    expect(items.find((c) => c.id === a)?.ocr.prompt).toBe("¿qué dice?");
    expect(items.find((c) => c.id === b)?.ocr.prompt).toBeUndefined();
  });
});

describe("runs", () => {
  function deps(answer: (cmd: string, args: Record<string, unknown>) => Promise<unknown>, log: string[] = []): PanelRunDeps {
    return {
      find: (id) => captureListState().items.find((c) => c.id === id),
      patch: patchPanelState,
      composite: async (c) => `composited:${c.annotations.length}`,
      invoke: async <T,>(cmd: string, args: Record<string, unknown>) => {
        log.push(`${cmd} ${String(args.dataUrl)}`);
        return (await answer(cmd, args)) as T;
      },
      t: translate,
    };
  }
  const ocrOf = (id: string) => captureListState().items.find((c) => c.id === id)!.ocr;

  it("recognises the composited image and signs the text", async () => {
    const id = addCapture(IMG);
    updateCapture(id, (c) => ({ ...c, annotations: [arrow] }));
    const log: string[] = [];
    await runTextRecognition(id, deps(async () => "línea 1\nlínea 2", log));
    expect(log).toEqual(["native_ocr composited:1"]);
    const c = captureListState().items[0];
    expect(c.ocr).toMatchObject({ text: "línea 1\nlínea 2", loading: "", textError: "", textSig: imageSignature(c) });
  });

  it.each([
    { name: "no text", answer: async () => "", error: () => translate("ocr.noTextFound") },
    { name: "a failure", answer: async () => Promise.reject(new Error("data URL PNG inválida")), error: () => "data URL PNG inválida" },
  ])("shows $name as the Text tab's error", async ({ answer, error }) => {
    const id = addCapture(IMG);
    await runTextRecognition(id, deps(answer));
    expect(ocrOf(id)).toMatchObject({ text: "", loading: "", textError: error() });
  });

  it("discards a text when a blur is drawn while it runs, and a second run waits for the first", async () => {
    const id = addCapture(IMG);
    let release: (t: string) => void = () => {};
    const log: string[] = [];
    const running = runTextRecognition(id, deps(() => new Promise((r) => (release = r)), log));
    await Promise.resolve();
    expect(ocrOf(id).loading).toBe("native");
    await runTextRecognition(id, deps(async () => "otra", log));
    updateCapture(id, (c) => ({ ...c, annotations: [blur] }));
    await new Promise((r) => setTimeout(r, 0));
    release("secreto");
    await running;
    expect(log).toHaveLength(1);
    expect(ocrOf(id)).toMatchObject({ text: "", loading: "", textError: translate("ocr.staleDiscarded") });
  });

  it("describes with the model, the prompt and the host, and lands on its own capture", async () => {
    const id = addCapture(IMG);
    const other = addCapture(OTHER);
    let args: Record<string, unknown> = {};
    await runDescription(id, { model: "llava:7b", prompt: "Describí", host: "http://127.0.0.1:9" },
      deps(async (_c, a) => ((args = a), "Una ventana")));
    expect(args).toMatchObject({ model: "llava:7b", prompt: "Describí", host: "http://127.0.0.1:9", temperature: null });
    expect(ocrOf(id)).toMatchObject({ ai: "Una ventana", loading: "" });
    expect(ocrOf(other).ai).toBe("");
    await runDescription(other, { model: "x", prompt: "", host: "" }, deps(async () => Promise.reject(new Error("Ollama: model 'x' not found"))));
    expect(ocrOf(other)).toMatchObject({ ai: "", loading: "", aiError: "Ollama: model 'x' not found" });
  });
});

describe("result area helpers", () => {
  it("splits an error at its first blank line", () => {
    expect(splitError("Ollama devolvió una respuesta inesperada (HTTP 502).\n\n<html>\n\nx")).toEqual({
      head: "Ollama devolvió una respuesta inesperada (HTTP 502).",
      body: "<html>\n\nx",
    });
    expect(splitError("No se pudo contactar a Ollama: x")).toEqual({ head: "No se pudo contactar a Ollama: x", body: null });
  });

  it.each([
    { text: "ver (https://a.example/x). y https://a.example/x otra vez", urls: ["https://a.example/x"] },
    { text: "HTTP://B.example/p?q=1, http://c.example]", urls: ["HTTP://B.example/p?q=1", "http://c.example"] },
    { text: "xhttps://no.example y 'https://d.example/a'", urls: ["https://d.example/a"] },
    { text: "nada", urls: [] },
  ])("finds the URLs in $text", ({ text, urls }) => {
    expect(detectUrls(text)).toEqual(urls);
  });

  it("uses the capture's own prompt, even an empty one, before the default", () => {
    expect(promptOf(item(), "def")).toBe("def");
    expect(promptOf(item({ ocr: { ...emptyOcr(), prompt: "" } }), "def")).toBe("");
  });
});
