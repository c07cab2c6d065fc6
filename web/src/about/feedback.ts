// The feedback mail: a "mailto:" link to the support address with a subject and a body that
// carry only the version and the system's name.
import type { Language } from "../texts";

// Settings of the build.
export const PRODUCT_NAME = "Corvalinth Screen Capture";
export const DEVELOPER = "Corvalinth";
export const SUPPORT_EMAIL = "soporte@corvalinth.app";
export const SYSTEM_NAME = "Linux";
export const APP_IDENTIFIER = "com.corvalinth.screencapture";

export type FeedbackKind = "problem" | "feature";

const WORDS: Record<Language, Record<FeedbackKind, { word: string; prompt: string }>> = {
  es: {
    problem: { word: "reporte de problema", prompt: "Contanos qué pasó y, si podés, cómo reproducirlo:" },
    feature: { word: "pedido de función", prompt: "Contanos qué función te gustaría ver:" },
  },
  en: {
    problem: { word: "problem report", prompt: "Tell us what happened and, if you can, how to reproduce it:" },
    feature: { word: "feature request", prompt: "Tell us what feature you'd like to see:" },
  },
};

export interface FeedbackMail {
  subject: string;
  body: string;
}

export function buildFeedbackMail(kind: FeedbackKind, version: string, system: string, language: Language): FeedbackMail {
  const v = version === "" ? "?" : version;
  const { word, prompt } = WORDS[language][kind];
  return {
    subject: `Screen Capture — ${word} (v${v})`,
    body: `${prompt}\n\n\n\n---\n${PRODUCT_NAME} v${v}\n${system}`,
  };
}

export function mailtoLink(address: string, mail: FeedbackMail): string {
  return `mailto:${address}?subject=${encodeURIComponent(mail.subject)}&body=${encodeURIComponent(mail.body)}`;
}
