// The side panel's record of a capture (`ocr`): the recognised text and the description, each
// tied to the image signature of the capture they were made from, and the main window's services
// around it (`patchPanelState`, `usable_capture_text`). Recognition and description results live
// in the capture, so they survive switching captures and are saved with its metadata.
import type { CaptureItem, OcrRecord } from "../capture/captureItem";
import { updateCapture } from "../capture/captureList";
import { ocrSignature } from "../history/signature";
import { translate, type TextKey } from "../shell/i18n";
import { errorMessage } from "../shell/status";

type Signed = Pick<CaptureItem, "image" | "annotations">;

// The image and its blur marks: the only marks that change what a recogniser may read.
export function imageSignature(item: Signed): string {
  return ocrSignature(item);
}

export type PanelPatch = Partial<OcrRecord>;
export type ResultKind = "native" | "ai";

// A result made for the signature `sig`, to be dropped when the capture changed meanwhile.
export interface PanelCheck {
  sig: string;
  kind: ResultKind;
}

// A result is stale when it was signed and the capture's signature moved on since.
export function resultIsStale(sig: string | undefined, item: Signed): boolean {
  return sig !== undefined && sig !== imageSignature(item);
}

export function textIsStale(item: Pick<CaptureItem, "image" | "annotations" | "ocr">): boolean {
  return resultIsStale(item.ocr.textSig, item);
}

export function aiIsStale(item: Pick<CaptureItem, "image" | "annotations" | "ocr">): boolean {
  return resultIsStale(item.ocr.aiSig, item);
}

// The capture's recognised text when it still matches the image, else its description when
// that does, else "": what the webhook sends as the capture's text.
export function usableCaptureText(item: Pick<CaptureItem, "image" | "annotations" | "ocr">): string {
  if (item.ocr.text !== "" && !textIsStale(item)) return item.ocr.text;
  if (item.ocr.ai !== "" && !aiIsStale(item)) return item.ocr.ai;
  return "";
}
export const usable_capture_text = usableCaptureText;

// The capture with the patch merged into its record; with a check whose signature no longer
// matches, the result is dropped: loading ends and the tab's error says why.
export function applyPanelPatch(item: CaptureItem, patch: PanelPatch, check?: PanelCheck): CaptureItem {
  if (check && check.sig !== imageSignature(item)) {
    const error = translate("ocr.staleDiscarded");
    const ocr: OcrRecord = { ...item.ocr, loading: "" };
    if (check.kind === "ai") ocr.aiError = error;
    else ocr.textError = error;
    return { ...item, ocr };
  }
  return { ...item, ocr: { ...item.ocr, ...patch } };
}

export function patchPanelState(id: string, patch: PanelPatch, check?: PanelCheck): void {
  updateCapture(id, (item) => applyPanelPatch(item, patch, check));
}
export const patch_capture_ocr = patchPanelState;

// An error's first paragraph is the error line; the rest (an unexpected answer's body) is shown
// apart below it.
export function splitError(text: string): { head: string; body: string | null } {
  const i = text.indexOf("\n\n");
  return i < 0 ? { head: text, body: null } : { head: text.slice(0, i), body: text.slice(i + 2) };
}

const URL_RE = /\bhttps?:\/\/[^\s<>"')\]]+/gi;
const TRAILING = /[.,;:!?)]+$/;

// The web addresses in a result, once each, in order of first appearance.
export function detectUrls(text: string): string[] {
  const seen = new Set<string>();
  for (const m of text.matchAll(URL_RE)) {
    const url = m[0].replace(TRAILING, "");
    if (url !== "" && !seen.has(url)) seen.add(url);
  }
  return [...seen];
}

// What a recognition or a description needs from its surroundings.
export interface PanelRunDeps {
  find(id: string): CaptureItem | undefined;
  patch(id: string, patch: PanelPatch, check?: PanelCheck): void;
  composite(item: CaptureItem): Promise<string>;
  invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T>;
  t(key: TextKey): string;
}

// The Text tab's extraction: the composited capture through the system recogniser; the answer
// lands on the capture it was started for, and only while its signature is unchanged.
export async function runTextRecognition(id: string, deps: PanelRunDeps): Promise<void> {
  const item = deps.find(id);
  if (!item || item.ocr.loading !== "") return;
  const sig = imageSignature(item);
  deps.patch(id, { loading: "native", textError: "", text: "" });
  try {
    const image = await deps.composite(item);
    const text = String((await deps.invoke<string>("native_ocr", { dataUrl: image })) ?? "");
    if (text === "") {
      deps.patch(id, { textError: deps.t("ocr.noTextFound"), loading: "" });
      return;
    }
    deps.patch(id, { text, loading: "", textSig: sig }, { sig, kind: "native" });
  } catch (e) {
    deps.patch(id, { textError: errorMessage(e), loading: "" });
  }
}

export interface DescribeOptions {
  model: string;
  prompt: string;
  host: string;
}

// The AI tab's description of the composited capture by the chosen model.
export async function runDescription(id: string, opts: DescribeOptions, deps: PanelRunDeps): Promise<void> {
  const item = deps.find(id);
  if (!item || item.ocr.loading !== "") return;
  const sig = imageSignature(item);
  deps.patch(id, { loading: "ai", aiError: "", ai: "" });
  try {
    const image = await deps.composite(item);
    const ai = String(
      (await deps.invoke<string>("ollama_describe", {
        model: opts.model,
        prompt: opts.prompt,
        dataUrl: image,
        host: opts.host,
        temperature: null,
      })) ?? "",
    );
    deps.patch(id, { ai, loading: "", aiSig: sig }, { sig, kind: "ai" });
  } catch (e) {
    deps.patch(id, { aiError: errorMessage(e), loading: "" });
  }
}

// The prompt of a capture: its own when it has one (even empty), else the default.
export function promptOf(item: Pick<CaptureItem, "ocr">, defaultPrompt: string): string {
  return item.ocr.prompt ?? defaultPrompt;
}
