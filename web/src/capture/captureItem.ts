// One item of the main window's capture list, its kinds, ids and the unsaved test.
import type { Annotation } from "../editor/annotations/types";

export interface Snapshot {
  image: string;
  annotations: readonly Annotation[];
}

// The side panel's record of a capture.
export interface OcrRecord {
  text: string;
  textError: string;
  ai: string;
  aiError: string;
  loading: string; // "" when idle
  prompt?: string;
  textSig?: string;
  aiSig?: string;
}

// What the list needs to know of a flow run (the flow engine owns the rest of the record).
export interface FlowRunRef {
  status: string;
  [key: string]: unknown;
}

export interface CaptureItem {
  id: string;
  image: string;
  annotations: readonly Annotation[];
  createdAt: number;
  past: Snapshot[];
  future: Snapshot[];
  ocr: OcrRecord;
  flowRuns: FlowRunRef[];
  source?: string;
  projectId?: string | null;
  scale?: number;
  savedPath?: string;
  savedSig?: string;
}

// Decides what an addition triggers; not stored in the item.
export type CaptureKind = "capture" | "text" | "file" | "paste" | "lan";

export const LIST_LIMIT = 10;

export function emptyOcr(): OcrRecord {
  return { text: "", textError: "", ai: "", aiError: "", loading: "" };
}

let idCounter = 0;

// "a", the time in milliseconds in base 36, "-" and the page's counter.
export function newCaptureId(now: number = Date.now()): string {
  return `a${now.toString(36)}-${idCounter++}`;
}

// A capture as it enters the list: its image alone, with no marks, no undo steps, nothing read
// from it and no flow runs.
export function freshCapture(id: string, image: string, createdAt: number): CaptureItem {
  return { id, image, annotations: [], createdAt, past: [], future: [], ocr: emptyOcr(), flowRuns: [] };
}

export type SaveSignature = (item: CaptureItem) => string;

// Stands in until the capture metadata brings the real signature: the image and the marks.
function provisionalSignature(item: CaptureItem): string {
  const img = item.image;
  return `${img.length}:${img.slice(0, 48)}:${img.slice(-48)}:${JSON.stringify(item.annotations)}`;
}

let signatureOf: SaveSignature = provisionalSignature;

// The capture metadata installs the one save signature of the program here.
export function setSaveSignature(fn: SaveSignature | null): void {
  signatureOf = fn ?? provisionalSignature;
}

export function saveSignature(item: CaptureItem): string {
  return signatureOf(item);
}

export function captureIsUnsaved(item: CaptureItem): boolean {
  return !item.savedPath || item.savedSig !== signatureOf(item);
}

export type UnsavedTest = (item: CaptureItem) => boolean;
