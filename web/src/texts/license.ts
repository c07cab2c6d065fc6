// Texts of the license area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const licenseTexts = {
  "license.dialogTitle": {
    es: "Contrato de licencia",
    en: "License Agreement",
  },
  "license.intro": {
    es: "Antes de usar Corvalinth Screen Capture, leé y aceptá el contrato de licencia (versión {version}, del {date}).",
    en: "Before using Corvalinth Screen Capture, please read and accept the license agreement (version {version}, dated {date}).",
  },
  "license.checkboxLabel": {
    es: "Leí el contrato y acepto sus términos",
    en: "I have read the agreement and accept its terms",
  },
  "license.rejectAndQuit": {
    es: "Rechazar y salir",
    en: "Reject and Quit",
  },
  "license.acceptFailed": {
    es: "No se pudo guardar tu aceptación.",
    en: "Could not save your acceptance.",
  },
  "license.accept": {
    es: "Acepto",
    en: "I Agree",
  },
} satisfies TextTable;
