// Texts of the tray area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const trayTexts = {
  "tray.captureScreen": {
    es: "Capturar pantalla",
    en: "Capture screen",
  },
  "tray.captureRegion": {
    es: "Capturar región",
    en: "Capture region",
  },
  "tray.copyText": {
    es: "Copiar texto de una región",
    en: "Copy text from a region",
  },
  "tray.captureScreenDelayed": {
    es: "Capturar pantalla con retardo ({delay}s)",
    en: "Capture screen with delay ({delay}s)",
  },
  "tray.captureRegionDelayed": {
    es: "Capturar región con retardo ({delay}s)",
    en: "Capture region with delay ({delay}s)",
  },
  "tray.showWindow": {
    es: "Mostrar ventana",
    en: "Show window",
  },
  "tray.updateCheck": {
    es: "Buscar actualizaciones",
    en: "Check for updates",
  },
  "tray.updateChecking": {
    es: "Buscando…",
    en: "Checking…",
  },
  "tray.updateInstalling": {
    es: "Instalando…",
    en: "Installing…",
  },
  "tray.updateTo": {
    es: "Actualizar a la v{version}",
    en: "Update to v{version}",
  },
  "tray.about": {
    es: "Acerca de Corvalinth Screen Capture",
    en: "About Corvalinth Screen Capture",
  },
  "tray.preferences": {
    es: "Preferencias…",
    en: "Preferences…",
  },
  "tray.tooltipUpdate": {
    es: "Corvalinth Screen Capture — v{version} disponible",
    en: "Corvalinth Screen Capture — v{version} available",
  },
  "tray.quit": {
    es: "Salir de Corvalinth Screen Capture",
    en: "Quit Corvalinth Screen Capture",
  },
  "tray.quitVersion": {
    es: "Salir de Corvalinth Screen Capture v{version}",
    en: "Quit Corvalinth Screen Capture v{version}",
  },
} satisfies TextTable;
