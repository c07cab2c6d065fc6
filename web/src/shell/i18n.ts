// The page's translator: one current language per page, texts looked up in the dictionary and
// their "{name}" placeholders filled by plain search and replace.
import { dictionary, type Language, type TextEntry, type TextKey } from "../texts";
import { createStore } from "./store";

export type { Language, TextKey } from "../texts";
export type LanguageSetting = "auto" | "es" | "en";
export type TextValues = Readonly<Record<string, string | number>>;

// Names every text may use without the caller passing them. `mod` and `shift` carry their own
// "+" so "{mod}{shift}2" reads Ctrl+Shift+2; `modKey` and `altKey` name the bare key.
export const keyLabels: Readonly<Record<string, string>> = {
  mod: "Ctrl+",
  shift: "Shift+",
  modKey: "Ctrl",
  altKey: "Alt",
};
const labelOrder = ["mod", "shift", "modKey", "altKey"] as const;

type TagSource = () => string | null | undefined;

function webViewTag(): string | null | undefined {
  const nav = (globalThis as { navigator?: { languages?: readonly string[]; language?: string } }).navigator;
  return nav?.languages?.[0] ?? nav?.language;
}

let tagSource: TagSource = webViewTag;
// Until a language is set the page follows the web view's, taken when first asked for.
const language = createStore<Language>(() => {
  const followed = resolveLanguageTag(tagSource());
  markDocument(followed);
  return followed;
}, "language");
// English for the length of one synchronous action, without telling anyone.
let forced: Language | null = null;

// "es" when the tag starts with "es" (any case), else "en"; also "en" when there is no tag.
export function resolveLanguageTag(tag: string | null | undefined): Language {
  return typeof tag === "string" && tag.toLowerCase().startsWith("es") ? "es" : "en";
}

// Tests stand in for the web view's reported language.
export function setLanguageTagSourceForTesting(source: TagSource | null): void {
  tagSource = source ?? webViewTag;
  forced = null;
  language.resetForTesting();
}

// Any value other than "es" and "en" (a hand-edited file) follows the web view like "auto".
export function resolveLanguageSetting(value: unknown): Language {
  if (value === "es" || value === "en") return value;
  return resolveLanguageTag(tagSource());
}

// The page's root element names the language it is written in, so the web view picks the right
// hyphenation, spelling and voice for what it shows.
function markDocument(language: Language): void {
  const root = (globalThis as { document?: { documentElement?: { lang: string } } }).document?.documentElement;
  if (root && root.lang !== language) root.lang = language;
}

export function currentLanguage(): Language {
  return forced ?? language.get();
}

export function setLanguage(value: LanguageSetting | string): void {
  const next = resolveLanguageSetting(value);
  if (next === currentLanguage()) return;
  markDocument(next);
  language.set(next);
}

export const subscribeLanguage = language.subscribe;

// Runs a synchronous action with English as the current language, without telling anyone, and
// puts the previous language back however the action ends.
export function withEnglish<T>(action: () => T): T {
  const before = forced;
  forced = "en";
  try {
    return action();
  } finally {
    forced = before;
  }
}

// Whether a key built at run time (from a value the core or a file gave) names a text.
export function hasText(key: string): key is TextKey {
  return dictionary.has(key as TextKey);
}

function entryOf(key: TextKey): TextEntry {
  const entry = dictionary.get(key);
  // A key outside the dictionary is a programming mistake: never invent a text for it.
  if (!entry) throw new Error(`unknown text key: ${key}`);
  return entry;
}

export function fillPlaceholders(text: string, values?: TextValues): string {
  if (!text.includes("{")) return text;
  const pairs: [string, string | number][] = labelOrder.map((name) => [
    name,
    values && Object.prototype.hasOwnProperty.call(values, name) ? values[name] : keyLabels[name],
  ]);
  if (values) {
    for (const [name, value] of Object.entries(values)) {
      if (!(labelOrder as readonly string[]).includes(name)) pairs.push([name, value]);
    }
  }
  let out = text;
  for (const [name, value] of pairs) out = out.split(`{${name}}`).join(String(value));
  return out;
}

export function translate(key: TextKey, values?: TextValues): string {
  return fillPlaceholders(entryOf(key)[currentLanguage()], values);
}

// Renders a key combination written outside the dictionary: every "{name}" becomes its key
// label, or nothing when no label has that name.
export function formatKeyCombo(pattern: string): string {
  return pattern.replace(/\{([A-Za-z0-9_]+)\}/g, (_m, name: string) => keyLabels[name] ?? "");
}

// Plurals are the caller's: exactly one takes the singular key, every other count the plural.
export function byCount<K extends TextKey>(count: number, singularKey: K, pluralKey: K): K {
  return count === 1 ? singularKey : pluralKey;
}
