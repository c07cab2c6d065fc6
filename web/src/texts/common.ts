// Texts of the common area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const commonTexts = {
  "common.cancel": {
    es: "Cancelar",
    en: "Cancel",
  },
  "common.close": {
    es: "Cerrar",
    en: "Close",
  },
  "common.saving": {
    es: "Guardando…",
    en: "Saving…",
  },
  "common.defaultPrompt": {
    es: "Describí en detalle y en español qué se ve en esta imagen.",
    en: "Describe in detail, in English, what this image shows.",
  },
} satisfies TextTable;
