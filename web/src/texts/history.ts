// Texts of the history area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const historyTexts = {
  "history.title": {
    es: "Historial",
    en: "History",
  },
  "history.open": {
    es: "Historial",
    en: "History",
  },
  "history.openTitle": {
    es: "Todas tus capturas, también las que ya no están en la lista",
    en: "All your captures, including those no longer in the list",
  },
  "history.search": {
    es: "Buscar por texto, app o nombre de archivo",
    en: "Search by text, app or file name",
  },
  "history.loading": {
    es: "Cargando…",
    en: "Loading…",
  },
  "history.empty": {
    es: "Todavía no hay nada. Cada captura que saques queda acá.",
    en: "Nothing yet. Every capture you take ends up here.",
  },
  "history.noMatch": {
    es: "Nada coincide.",
    en: "No matches.",
  },
  "history.remove": {
    es: "Borrar del historial",
    en: "Delete from history",
  },
  "history.clear": {
    es: "Borrar todo el historial",
    en: "Clear all history",
  },
  "history.clearConfirm": {
    es: "Se borran {n} capturas del historial. Los archivos que guardaste no se tocan.",
    en: "{n} captures will be deleted from history. Files you saved are not touched.",
  },
  "history.openFailed": {
    es: "No se pudo abrir esa captura del historial.",
    en: "Couldn't open that capture from history.",
  },
} satisfies TextTable;
