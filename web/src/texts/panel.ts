// Texts of the panel area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const panelTexts = {
  "panel.toggleButton": {
    es: "Captura ◂",
    en: "Capture ◂",
  },
  "panel.toggleTitleNoCapture": {
    es: "Capturá algo primero",
    en: "Capture something first",
  },
  "panel.emptyIntro": {
    es: "Cuando captures algo, acá vas a tener:",
    en: "Once you capture something, you'll find here:",
  },
  "panel.emptyText": {
    es: "Texto: el OCR de la imagen, listo para copiar",
    en: "Text: OCR of the image, ready to copy",
  },
  "panel.emptyAi": {
    es: "IA: una descripción con tu modelo local",
    en: "AI: a description from your local model",
  },
  "panel.emptyInfo": {
    es: "Info: tamaño, origen, nombre y carpeta",
    en: "Info: size, source, name and folder",
  },
  "panel.emptyFlows": {
    es: "Flujos rápidos para mandarla a donde quieras",
    en: "Quick flows to send it wherever you want",
  },
  "panel.emptyReceive": {
    es: "Recibir de otro equipo por la red local",
    en: "Receive from another device on the local network",
  },
  "panel.heading": {
    es: "Captura",
    en: "Capture",
  },
  "panel.hide": {
    es: "Ocultar",
    en: "Hide",
  },
  "panel.fileNamePrefix": {
    es: "captura",
    en: "capture",
  },
  "panel.quickFlows": {
    es: "Flujos rápidos",
    en: "Quick flows",
  },
  "panel.manageFlows": {
    es: "Administrar",
    en: "Manage",
  },
  "panel.tabText": {
    es: "Texto",
    en: "Text",
  },
  "panel.tabAi": {
    es: "IA",
    en: "AI",
  },
  "panel.tabInfo": {
    es: "Info",
    en: "Info",
  },
  "panel.tabLan": {
    es: "Enviar",
    en: "Send",
  },
  "panel.infoDimensions": {
    es: "Dimensiones",
    en: "Dimensions",
  },
  "panel.infoSize": {
    es: "Tamaño",
    en: "Size",
  },
  "panel.infoFormat": {
    es: "Formato",
    en: "Format",
  },
  "panel.infoCaptured": {
    es: "Capturado",
    en: "Captured",
  },
  "panel.infoAnnotations": {
    es: "Anotaciones",
    en: "Annotations",
  },
  "panel.objectsOne": {
    es: "1 objeto",
    en: "1 object",
  },
  "panel.objectsMany": {
    es: "{n} objetos",
    en: "{n} objects",
  },
  "panel.infoSource": {
    es: "Origen",
    en: "Source",
  },
  "panel.infoFolder": {
    es: "Carpeta",
    en: "Folder",
  },
  "panel.openFolder": {
    es: "Abrir la carpeta en el gestor de archivos",
    en: "Open folder in file manager",
  },
  "panel.moveToProject": {
    es: "Mover a {name}",
    en: "Move to {name}",
  },
  "panel.moveToProjectTitle": {
    es: "Mover este archivo a la carpeta del proyecto «{name}»",
    en: "Move this file to project folder “{name}”",
  },
  "panel.backup": {
    es: "Backup a la nube",
    en: "Back up to cloud",
  },
  "panel.backupDone": {
    es: "Respaldado ✓",
    en: "Backed up ✓",
  },
  "panel.backupRunning": {
    es: "Respaldando…",
    en: "Backing up…",
  },
  "panel.backupRetry": {
    es: "Falló — reintentar",
    en: "Failed — retry",
  },
  "panel.backupTitle": {
    es: "Copiar este archivo a la carpeta de backup (agrupado por proyecto)",
    en: "Copy this file to the backup folder (grouped by project)",
  },
  "panel.infoName": {
    es: "Nombre",
    en: "Name",
  },
  "panel.renameTitle": {
    es: "Renombrar el archivo",
    en: "Rename the file",
  },
  "panel.renameReserved": {
    es: "«{name}» es un nombre de archivo reservado — elegí otro",
    en: "“{name}” is a reserved file name — pick another",
  },
  "panel.infoColor": {
    es: "Color",
    en: "Color",
  },
  "panel.colorPick": {
    es: "Tomar un color de la captura (cuentagotas)",
    en: "Pick a color from the capture (eyedropper)",
  },
  "panel.colorCopy": {
    es: "clic para copiar",
    en: "click to copy",
  },
  "panel.colorUse": {
    es: "Usar como color de dibujo",
    en: "Use as drawing color",
  },
  "panel.hintNoNative": {
    es: "El OCR nativo está desactivado o no está disponible en este equipo (⚙ Preferencias).",
    en: "Native OCR is disabled or unavailable on this device (⚙ Preferences).",
  },
} satisfies TextTable;
