// Texts of the update area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const updateTexts = {
  "update.available": {
    es: "Versión {version} disponible",
    en: "Version {version} available",
  },
  "update.action": {
    es: "Actualizar",
    en: "Update",
  },
  "update.later": {
    es: "Ahora no",
    en: "Not now",
  },
  "update.downloading": {
    es: "Descargando la actualización…",
    en: "Downloading update…",
  },
  "update.downloadingPct": {
    es: "Descargando la v{version}… {pct} %",
    en: "Downloading v{version}… {pct}%",
  },
  "update.notesShow": {
    es: "Novedades",
    en: "What's new",
  },
  "update.notesHide": {
    es: "Ocultar novedades",
    en: "Hide what's new",
  },
  "update.notesTitle": {
    es: "Novedades:",
    en: "What's new:",
  },
  "update.installing": {
    es: "Instalando y reiniciando…",
    en: "Installing and restarting…",
  },
  "update.error": {
    es: "No se pudo actualizar. Reintentá más tarde.",
    en: "Update failed. Try again later.",
  },
  "update.check": {
    es: "Buscar actualizaciones",
    en: "Check for updates",
  },
  "update.checking": {
    es: "Buscando…",
    en: "Checking…",
  },
  "update.uptodate": {
    es: "Estás en la última versión.",
    en: "You're on the latest version.",
  },
  "update.dialogTitle": {
    es: "Corvalinth Screen Capture v{version}",
    en: "Corvalinth Screen Capture v{version}",
  },
  "update.dialogUpToDate": {
    es: "Ya tenés la última versión (v{version}).",
    en: "You already have the latest version (v{version}).",
  },
  "update.dialogFound": {
    es: "Hay una versión nueva: v{version}.\n\nLa app se cierra y vuelve a abrir para instalarla.",
    en: "There's a new version: v{version}.\n\nThe app will close and reopen to install it.",
  },
  "update.lossBody": {
    es: "Reiniciar para actualizar pierde lo que no está guardado: {what}. ¿Instalar igual?",
    en: "Restarting to update loses what isn't saved: {what}. Install anyway?",
  },
  "update.lossCaptures": {
    es: "{count} captura(s) sin guardar",
    en: "{count} unsaved capture(s)",
  },
  "update.lossLienzo": {
    es: "el contenido del Lienzo",
    en: "the Canvas content",
  },
  "update.lossInstall": {
    es: "Instalar igual",
    en: "Install anyway",
  },
  "update.saveBody": {
    es: "Reiniciar para actualizar pierde lo que no está guardado: {what}. Se pueden guardar a disco antes de instalar.",
    en: "Restarting to update loses what isn't saved: {what}. They can be saved to disk before installing.",
  },
  "update.saveBodyLienzo": {
    es: "Reiniciar para actualizar pierde lo que no está guardado: {what}. Las capturas se pueden guardar a disco antes de instalar; el Lienzo se pierde igual.",
    en: "Restarting to update loses what isn't saved: {what}. The captures can be saved to disk before installing; the Canvas is lost anyway.",
  },
  "update.saveInstall": {
    es: "Guardar todas e instalar",
    en: "Save all and install",
  },
  "update.installNoSave": {
    es: "Instalar sin guardar",
    en: "Install without saving",
  },
  "update.dialogInstall": {
    es: "Instalar y reiniciar",
    en: "Install and restart",
  },
  "update.dialogFailed": {
    es: "No se pudo actualizar: {reason}",
    en: "Update failed: {reason}",
  },
} satisfies TextTable;
