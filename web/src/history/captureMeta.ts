// The persistent description of one capture (everything but its image) as the history and
// recovery stores keep it beside `<id>.png`: the text, rebuilding a capture from it, and the
// history dialog's entries.
//
// The text is compact JSON with its members always in one order and absent values left out, so
// the same capture state always gives the same text: the mirrors decide whether to write by
// comparing texts.
import type { Annotation } from "../editor/annotations/types";
import { emptyOcr, freshCapture, type CaptureItem } from "../capture/captureItem";
import {
  legacyOcrSignature,
  legacySaveSignature,
  ocrSignature,
  saveSignature,
  upgradeStoredSignature,
} from "./signature";

export const META_VERSION = 1;

function nonEmpty(v: unknown): v is string {
  return typeof v === "string" && v !== "";
}

export function captureMetaText(c: CaptureItem): string {
  // Insertion order is the member order of the text.
  const meta: Record<string, unknown> = {
    v: META_VERSION,
    id: c.id,
    createdAt: c.createdAt,
    annotations: c.annotations,
  };
  if (nonEmpty(c.savedPath)) meta.savedPath = c.savedPath;
  if (nonEmpty(c.savedSig)) meta.savedSig = c.savedSig;
  if (c.projectId !== undefined) meta.projectId = c.projectId;
  if (nonEmpty(c.source)) meta.source = c.source;
  if (typeof c.scale === "number" && c.scale > 0) meta.scale = c.scale;
  const ocr: Record<string, unknown> = {};
  if (typeof c.ocr.prompt === "string") ocr.prompt = c.ocr.prompt;
  ocr.text = c.ocr.text ?? "";
  ocr.ai = c.ocr.ai ?? "";
  if (typeof c.ocr.textSig === "string") ocr.textSig = c.ocr.textSig;
  if (typeof c.ocr.aiSig === "string") ocr.aiSig = c.ocr.aiSig;
  meta.ocr = ocr;
  return JSON.stringify(meta);
}

function parseObject(text: string): Record<string, unknown> | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

// Rebuilds a capture from its stored text and image, or null when the record is not one this
// program can read (another version, no id, marks that are not a list, an image that is not a
// data URL).
export function captureFromMeta(metaText: string, image: string, now: () => number = Date.now): CaptureItem | null {
  const m = parseObject(metaText);
  if (!m || m.v !== META_VERSION || typeof m.id !== "string" || !Array.isArray(m.annotations)) return null;
  if (typeof image !== "string" || !image.startsWith("data:image/")) return null;
  const stored = (m.ocr !== null && typeof m.ocr === "object" ? m.ocr : {}) as Record<string, unknown>;
  const ocr = emptyOcr();
  if (typeof stored.prompt === "string") ocr.prompt = stored.prompt;
  if (typeof stored.text === "string") ocr.text = stored.text;
  if (typeof stored.ai === "string") ocr.ai = stored.ai;
  const createdAt = typeof m.createdAt === "number" ? m.createdAt : now();
  const item: CaptureItem = { ...freshCapture(m.id, image, createdAt), annotations: m.annotations as Annotation[], ocr };
  if (nonEmpty(m.savedPath)) item.savedPath = m.savedPath;
  if (nonEmpty(m.savedSig)) {
    item.savedSig = upgradeStoredSignature(m.savedSig, legacySaveSignature(item), saveSignature(item));
  }
  if ("projectId" in m && (m.projectId === null || typeof m.projectId === "string")) item.projectId = m.projectId;
  if (nonEmpty(m.source)) item.source = m.source;
  if (typeof m.scale === "number") item.scale = m.scale;
  if (typeof stored.textSig === "string" || typeof stored.aiSig === "string") {
    const legacy = legacyOcrSignature(item);
    const current = ocrSignature(item);
    if (typeof stored.textSig === "string") ocr.textSig = upgradeStoredSignature(stored.textSig, legacy, current);
    if (typeof stored.aiSig === "string") ocr.aiSig = upgradeStoredSignature(stored.aiSig, legacy, current);
  }
  return item;
}

export interface HistoryEntry {
  id: string;
  createdAt: number;
  thumb: string;
  source?: string;
  savedPath?: string;
  // The recognised text and the description, joined by a line break.
  text: string;
  // The stored text, unchanged, for opening the entry.
  meta: string;
}

// The texts of `history_list` as the dialog's entries, newest first; records it cannot read are
// left out. Equal times keep the listing's (ascending id) order.
export function readHistoryEntries(texts: readonly unknown[]): HistoryEntry[] {
  const entries: HistoryEntry[] = [];
  for (const text of texts) {
    if (typeof text !== "string") continue;
    const m = parseObject(text);
    if (!m || m.v !== META_VERSION || typeof m.id !== "string") continue;
    const ocr = (m.ocr !== null && typeof m.ocr === "object" ? m.ocr : {}) as Record<string, unknown>;
    const entry: HistoryEntry = {
      id: m.id,
      createdAt: typeof m.createdAt === "number" ? m.createdAt : 0,
      thumb: typeof m.thumb === "string" ? m.thumb : "",
      text: [ocr.text, ocr.ai].filter(nonEmpty).join("\n"),
      meta: text,
    };
    if (typeof m.source === "string") entry.source = m.source;
    if (typeof m.savedPath === "string") entry.savedPath = m.savedPath;
    entries.push(entry);
  }
  // Array.prototype.sort is stable.
  return entries.sort((a, b) => b.createdAt - a.createdAt);
}
