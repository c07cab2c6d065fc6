// Release notes as the update views show them: the current language's notes when the manifest
// has them, else the plain notes; trimmed to a readable length.
import type { Language } from "../texts";

export const NOTES_LIMIT = 800;
const CUT_AT_BREAK_BEYOND = 400;

// Notes that only repeat the product's name and a version say nothing.
const NAME_AND_VERSION = /^corvalinth screen capture v?[0-9.]+$/i;

export function trimReleaseNotes(text: string, limit = NOTES_LIMIT): string {
  const t = text.replace(/\r\n/g, "\n").trim();
  if (t === "" || NAME_AND_VERSION.test(t)) return "";
  if (t.length <= limit) return t;
  const lastBreak = t.lastIndexOf("\n", limit);
  const cut = lastBreak > CUT_AT_BREAK_BEYOND ? t.slice(0, lastBreak) : t.slice(0, limit);
  return `${cut.trimEnd()}\n…`;
}

export interface NotesSource {
  notes?: string | null;
  rawJson?: unknown;
}

export function pickReleaseNotes(update: NotesSource, language: Language): string {
  const raw = update.rawJson as { notes_i18n?: unknown; notes?: unknown } | null | undefined;
  const i18n = raw && typeof raw === "object" ? raw.notes_i18n : undefined;
  if (i18n && typeof i18n === "object" && !Array.isArray(i18n)) {
    const entry = (i18n as Record<string, unknown>)[language];
    if (typeof entry === "string" && entry.trim() !== "") return trimReleaseNotes(entry);
  }
  const notes = typeof update.notes === "string" ? update.notes : typeof raw?.notes === "string" ? raw.notes : "";
  return trimReleaseNotes(notes);
}
