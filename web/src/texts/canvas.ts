// Texts of the canvas area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const canvasTexts = {
  "canvas.imageAlt": {
    es: "Captura",
    en: "Capture",
  },
  "canvas.cropApply": {
    es: "✓ Recortar",
    en: "✓ Crop",
  },
  "canvas.zoomIn": {
    es: "Acercar ({modKey} + rueda)",
    en: "Zoom in ({modKey} + wheel)",
  },
  "canvas.zoomOut": {
    es: "Alejar ({modKey} + rueda)",
    en: "Zoom out ({modKey} + wheel)",
  },
  "canvas.zoomFit": {
    es: "Ajustar",
    en: "Fit",
  },
  "canvas.zoom100": {
    es: "Tamaño real (100%)",
    en: "Actual size (100%)",
  },
} satisfies TextTable;
