// Texts of the menu area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const menuTexts = {
  "menu.title": {
    es: "Menú",
    en: "Menu",
  },
  "menu.open": {
    es: "Abrir imagen…",
    en: "Open image…",
  },
  "menu.save": {
    es: "Guardar",
    en: "Save",
  },
  "menu.saveName": {
    es: "Guardar y nombrar",
    en: "Save and name",
  },
  "menu.saveAs": {
    es: "Guardar como…",
    en: "Save as…",
  },
  "menu.autoSave": {
    es: "Guardar automáticamente",
    en: "Save automatically",
  },
  "menu.preferences": {
    es: "Preferencias…",
    en: "Preferences…",
  },
  "menu.checkUpdates": {
    es: "Buscar actualizaciones…",
    en: "Check for updates…",
  },
  "menu.about": {
    es: "Acerca de",
    en: "About",
  },
  "menu.quit": {
    es: "Salir",
    en: "Exit",
  },
} satisfies TextTable;
