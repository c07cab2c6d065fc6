// Texts of the flowRecipes area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const flowRecipesTexts = {
  "flowRecipes.ocrClipboard": {
    es: "OCR al portapapeles",
    en: "OCR to clipboard",
  },
  "flowRecipes.ocrFile": {
    es: "OCR a archivo de texto",
    en: "OCR to text file",
  },
  "flowRecipes.describeAndCopy": {
    es: "Describir y copiar (IA)",
    en: "Describe and copy (AI)",
  },
  "flowRecipes.webhook": {
    es: "Captura a webhook",
    en: "Capture to webhook",
  },
  "flowRecipes.googleDoc": {
    es: "Captura a Google Doc",
    en: "Capture to Google Doc",
  },
  "flowRecipes.captureLog": {
    es: "Log de capturas (OCR)",
    en: "Capture log (OCR)",
  },
  "flowRecipes.ocrClipboard.desc": {
    es: "Extrae el texto de la captura y lo deja listo para pegar.",
    en: "Extracts the text from the capture, ready to paste.",
  },
  "flowRecipes.ocrFile.desc": {
    es: "Cada captura deja su texto en un .txt (carpeta de guardado).",
    en: "Each capture leaves its text in a .txt (save folder).",
  },
  "flowRecipes.describeAndCopy.desc": {
    es: "La IA analiza la imagen y deja el texto en el portapapeles.",
    en: "AI analyzes the image and leaves the text on the clipboard.",
  },
  "flowRecipes.webhook.desc": {
    es: "Manda la imagen (multipart) y el OCR a tu endpoint.",
    en: "Sends the image (multipart) and the OCR to your endpoint.",
  },
  "flowRecipes.googleDoc.desc": {
    es: "Agrega cada captura (con su texto OCR) a un Google Doc vía Apps Script (setup en la Guía de Flujos).",
    en: "Appends each capture (with its OCR text) to a Google Doc via Apps Script (setup in the Flows Guide).",
  },
  "flowRecipes.captureLog.desc": {
    es: "Cada captura anexa fecha + OCR a un único .md (carpeta de guardado).",
    en: "Each capture appends date + OCR to a single .md (save folder).",
  },
  "flowRecipes.stepOcr": {
    es: "OCR",
    en: "OCR",
  },
  "flowRecipes.stepLog": {
    es: "Log",
    en: "Log",
  },
  "flowRecipes.stepCopy": {
    es: "Copiar",
    en: "Copy",
  },
  "flowRecipes.stepSave": {
    es: "Guardar",
    en: "Save",
  },
  "flowRecipes.stepAnalyze": {
    es: "Análisis",
    en: "Analysis",
  },
  "flowRecipes.stepSend": {
    es: "Enviar",
    en: "Send",
  },
} satisfies TextTable;
