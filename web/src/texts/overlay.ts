// Texts of the overlay area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const overlayTexts = {
  "overlay.hint": {
    es: "Arrastrá para seleccionar una región · Esc para cancelar",
    en: "Drag to select a region · Esc to cancel",
  },
} satisfies TextTable;
