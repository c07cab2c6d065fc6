// Texts of the flowRuns area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const flowRunsTexts = {
  "flowRuns.detailTitle": {
    es: "Ver el resultado",
    en: "Show the result",
  },
  "flowRuns.clear": {
    es: "Limpiar",
    en: "Clear",
  },
  "flowRuns.clearTitle": {
    es: "Sacar de esta captura los flujos que ya terminaron",
    en: "Remove finished flows from this capture",
  },
  "flowRuns.copy": {
    es: "Copiar",
    en: "Copy",
  },
  "flowRuns.copied": {
    es: "Copiado ✓",
    en: "Copied ✓",
  },
  "flowRuns.noOutput": {
    es: "(sin salida)",
    en: "(no output)",
  },
  "flowRuns.statusDone": {
    es: "terminó bien",
    en: "finished",
  },
  "flowRuns.statusStopped": {
    es: "terminó antes, sin error",
    en: "stopped early, no error",
  },
  "flowRuns.statusError": {
    es: "falló",
    en: "failed",
  },
  "flowRuns.statusCanceled": {
    es: "cancelado",
    en: "canceled",
  },
} satisfies TextTable;
