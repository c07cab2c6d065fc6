// Texts of the filmstrip area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const filmstripTexts = {
  "filmstrip.label": {
    es: "Recientes",
    en: "Recent",
  },
  "filmstrip.navHint": {
    es: "← → para pasar de una captura a otra",
    en: "← → to move between captures",
  },
  "filmstrip.thumbAlt": {
    es: "captura reciente",
    en: "recent capture",
  },
  "filmstrip.analyzingAi": {
    es: "Analizando con IA…",
    en: "Analyzing with AI…",
  },
  "filmstrip.extractingText": {
    es: "Extrayendo texto…",
    en: "Extracting text…",
  },
  "filmstrip.flowQueued": {
    es: "Flujo «{name}» en espera",
    en: "Flow «{name}» queued",
  },
  "filmstrip.flowRunning": {
    es: "Flujo «{name}» corriendo (paso {current}/{total})",
    en: "Flow «{name}» running (step {current}/{total})",
  },
  "filmstrip.remove": {
    es: "Quitar de la lista",
    en: "Remove from list",
  },
  "filmstrip.clear": {
    es: "Vaciar",
    en: "Clear",
  },
  "filmstrip.clearTitle": {
    es: "Quitar todas las capturas de la lista (los archivos guardados no se tocan)",
    en: "Remove all captures from the list (saved files are not touched)",
  },
  "filmstrip.removedOne": {
    es: "Captura quitada de la lista",
    en: "Capture removed from the list",
  },
  "filmstrip.removedMany": {
    es: "{n} capturas quitadas de la lista",
    en: "{n} captures removed from the list",
  },
  "filmstrip.evictedUnsaved": {
    es: "Lista llena (máx. {max}): {n} captura(s) sin guardar quedaron afuera",
    en: "List full (max {max}): {n} unsaved capture(s) didn't fit",
  },
  "filmstrip.evictedSaved": {
    es: "Lista llena: salieron {n} captura(s) ya guardada(s) · siguen en disco",
    en: "List full: {n} saved capture(s) left the list · still on disk",
  },
  "filmstrip.evictedLost": {
    es: "{n} más vieja(s) se descartaron",
    en: "{n} older one(s) were discarded",
  },
  "filmstrip.evictedDismiss": {
    es: "Descartar",
    en: "Discard",
  },
  "filmstrip.evictedDismissTitle": {
    es: "Las capturas sin guardar se pierden",
    en: "Unsaved captures are lost",
  },
  "filmstrip.removedUnsaved": {
    es: "{n} sin guardar",
    en: "{n} unsaved",
  },
  "filmstrip.gauge": {
    es: "{unsaved}/{max}",
    en: "{unsaved}/{max}",
  },
  "filmstrip.gaugeHint": {
    es: "La lista guarda hasta {max} capturas. Cuando se llena, salen primero las ya guardadas; guardá las que quieras conservar.",
    en: "The list holds up to {max} captures. When it is full, saved ones leave first; save the ones you want to keep.",
  },
  "filmstrip.gaugeWarn": {
    es: "Quedan {left} lugar(es) para capturas sin guardar",
    en: "{left} slot(s) left for unsaved captures",
  },
  "filmstrip.gaugeFull": {
    es: "Lista llena de capturas sin guardar: la próxima desplaza a la más vieja",
    en: "List full of unsaved captures: the next one pushes out the oldest",
  },
  "filmstrip.saveAll": {
    es: "Guardar todas",
    en: "Save all",
  },
  "filmstrip.saveAllN": {
    es: "Guardar todas ({n})",
    en: "Save all ({n})",
  },
  "filmstrip.saveAllTitle": {
    es: "Guardar a disco las capturas sin guardar o modificadas ({mod}Alt+S)",
    en: "Save unsaved or modified captures to disk ({mod}Alt+S)",
  },
  "filmstrip.saveEvicted": {
    es: "Guardarlas",
    en: "Save them",
  },
  "filmstrip.undo": {
    es: "Deshacer",
    en: "Undo",
  },
  "filmstrip.saved": {
    es: "Guardado en disco",
    en: "Saved to disk",
  },
  "filmstrip.savedModified": {
    es: "Modificado desde el guardado",
    en: "Modified since saved",
  },
} satisfies TextTable;
