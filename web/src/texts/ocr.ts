// Texts of the ocr area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const ocrTexts = {
  "ocr.extractNativeTitle": {
    es: "Transcripción literal con {engine} (offline)",
    en: "Literal transcription with {engine} (offline)",
  },
  "ocr.extractingNative": {
    es: "Extrayendo…",
    en: "Extracting…",
  },
  "ocr.extractNative": {
    es: "Extraer texto ({engine})",
    en: "Extract text ({engine})",
  },
  "ocr.promptLabel": {
    es: "Prompt (editable por captura)",
    en: "Prompt (editable per capture)",
  },
  "ocr.analyzingAi": {
    es: "Analizando…",
    en: "Analyzing…",
  },
  "ocr.analyzeAi": {
    es: "Analizar con IA",
    en: "Analyze with AI",
  },
  "ocr.hintNoAi": {
    es: "Para describir/analizar con IA, activá Ollama y elegí un modelo en ⚙ Preferencias.",
    en: "To describe/analyze with AI, enable Ollama and choose a model in ⚙ Preferences.",
  },
  "ocr.resultPlaceholder": {
    es: "El resultado del modelo aparece acá.",
    en: "Model output will appear here.",
  },
  "ocr.noTextFound": {
    es: "No se detectó texto en la imagen.",
    en: "No text detected in the image.",
  },
  "ocr.staleResult": {
    es: "Es de una versión anterior de la captura: la imagen cambió desde que se extrajo. Volvé a extraer para actualizarlo (no se envía por webhook mientras tanto).",
    en: "From an earlier version of this capture: the image changed after it was extracted. Extract again to refresh it (it is not sent by webhook meanwhile).",
  },
  "ocr.staleDiscarded": {
    es: "La captura cambió mientras corría: el resultado era de la imagen anterior y se descartó. Volvé a intentarlo.",
    en: "The capture changed while this was running: the result described the previous image and was discarded. Try again.",
  },
  "ocr.copied": {
    es: "Copiado ✓",
    en: "Copied ✓",
  },
  "ocr.copyText": {
    es: "Copiar texto",
    en: "Copy text",
  },
  "ocr.urlsDetected": {
    es: "URLs detectadas:",
    en: "Detected URLs:",
  },
  "ocr.openUrl": {
    es: "Abrir {url}",
    en: "Open {url}",
  },
} satisfies TextTable;
