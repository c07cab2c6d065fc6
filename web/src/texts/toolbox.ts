// Texts of the toolbox area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const toolboxTexts = {
  "toolbox.select": {
    es: "Seleccionar / mover (V)",
    en: "Select / move (V)",
  },
  "toolbox.arrow": {
    es: "Flecha (A) · con la flecha activa, click de nuevo para elegir el estilo",
    en: "Arrow (A) · with arrow active, click again to choose style",
  },
  "toolbox.line": {
    es: "Línea (L)",
    en: "Line (L)",
  },
  "toolbox.rect": {
    es: "Recuadro (R)",
    en: "Rectangle (R)",
  },
  "toolbox.ellipse": {
    es: "Elipse (E)",
    en: "Ellipse (E)",
  },
  "toolbox.text": {
    es: "Texto (T) · con texto activo, click de nuevo para el tamaño",
    en: "Text (T) · with text active, click again for size",
  },
  "toolbox.textSizeS": {
    es: "Chico",
    en: "Small",
  },
  "toolbox.textSizeM": {
    es: "Mediano",
    en: "Medium",
  },
  "toolbox.textSizeL": {
    es: "Grande",
    en: "Large",
  },
  "toolbox.textSizeXl": {
    es: "Extra grande",
    en: "Extra large",
  },
  "toolbox.strokeS": {
    es: "Trazo fino",
    en: "Thin stroke",
  },
  "toolbox.strokeM": {
    es: "Trazo mediano",
    en: "Medium stroke",
  },
  "toolbox.strokeL": {
    es: "Trazo grueso",
    en: "Thick stroke",
  },
  "toolbox.badge": {
    es: "Globo numerado (N)",
    en: "Numbered badge (N)",
  },
  "toolbox.blur": {
    es: "Difuminar datos sensibles (B) · con el blur activo, click de nuevo para modo, intensidad y marco",
    en: "Blur sensitive data (B) · with blur active, click again for mode, strength & border",
  },
  "toolbox.blurModePixel": {
    es: "Cuadros",
    en: "Blocks",
  },
  "toolbox.blurModeBlur": {
    es: "Difuminado",
    en: "Blur",
  },
  "toolbox.blurStrength": {
    es: "Intensidad",
    en: "Strength",
  },
  "toolbox.blurBorder": {
    es: "Marco",
    en: "Border",
  },
  "toolbox.highlight": {
    es: "Resaltar (H)",
    en: "Highlight (H)",
  },
  "toolbox.spotlight": {
    es: "Foco (F) · con el foco activo, click de nuevo para forma y oscuridad",
    en: "Spotlight (F) · with spotlight active, click again for shape & dimming",
  },
  "toolbox.spotlightRect": {
    es: "Zona rectangular",
    en: "Rectangular area",
  },
  "toolbox.spotlightEllipse": {
    es: "Zona ovalada",
    en: "Oval area",
  },
  "toolbox.spotlightDim": {
    es: "Oscuridad",
    en: "Dimming",
  },
  "toolbox.crop": {
    es: "Recortar (C)",
    en: "Crop (C)",
  },
  "toolbox.measure": {
    es: "Medir (M) · arrastre derecho = distancia, diagonal = ancho × alto · Shift = recta pura, {altKey} = distancia en diagonal · con medir activo, click de nuevo para la unidad",
    en: "Measure (M) · straight drag = distance, diagonal = width × height · Shift = pure axis, {altKey} = diagonal distance · with measure active, click again for the unit",
  },
  "toolbox.measureUnitPx": {
    es: "px físicos",
    en: "Physical px",
  },
  "toolbox.measureUnitPt": {
    es: "puntos",
    en: "Points",
  },
  "toolbox.measureScale": {
    es: "Escala de esta captura: {scale}× (1 punto = {scale} px)",
    en: "This capture's scale: {scale}× (1 point = {scale} px)",
  },
  "toolbox.colorLabel": {
    es: "Color {hex}",
    en: "Color {hex}",
  },
  "toolbox.colorCustom": {
    es: "Color personalizado",
    en: "Custom color",
  },
  "toolbox.undo": {
    es: "Deshacer ({mod}Z)",
    en: "Undo ({mod}Z)",
  },
  "toolbox.redo": {
    es: "Rehacer ({mod}{shift}Z)",
    en: "Redo ({mod}{shift}Z)",
  },
  "toolbox.clear": {
    es: "Borrar anotaciones",
    en: "Clear annotations",
  },
  "toolbox.arrowClassic": {
    es: "Clásica (punta rellena)",
    en: "Classic (filled tip)",
  },
  "toolbox.arrowOpen": {
    es: "Abierta (punta en V)",
    en: "Open (chevron tip)",
  },
  "toolbox.arrowTaper": {
    es: "Cónica (trazo que se afina)",
    en: "Tapered (narrowing stroke)",
  },
} satisfies TextTable;
