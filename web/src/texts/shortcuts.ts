// Texts of the shortcuts area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const shortcutsTexts = {
  "shortcuts.title": {
    es: "Atajos de teclado",
    en: "Keyboard shortcuts",
  },
  "shortcuts.open": {
    es: "Ver todos los atajos (?)",
    en: "See all shortcuts (?)",
  },
  "shortcuts.close": {
    es: "Cerrar",
    en: "Close",
  },
  "shortcuts.secCapture": {
    es: "Capturar — andan con la ventana cerrada",
    en: "Capture — work with the window closed",
  },
  "shortcuts.captureScreen": {
    es: "Pantalla",
    en: "Screen",
  },
  "shortcuts.captureRegion": {
    es: "Región",
    en: "Region",
  },
  "shortcuts.copyText": {
    es: "Copiar texto de una región",
    en: "Copy text from a region",
  },
  "shortcuts.secTools": {
    es: "Herramientas",
    en: "Tools",
  },
  "shortcuts.toolSelect": {
    es: "Seleccionar / mover",
    en: "Select / move",
  },
  "shortcuts.toolArrow": {
    es: "Flecha",
    en: "Arrow",
  },
  "shortcuts.toolLine": {
    es: "Línea",
    en: "Line",
  },
  "shortcuts.toolRect": {
    es: "Recuadro",
    en: "Rectangle",
  },
  "shortcuts.toolEllipse": {
    es: "Elipse",
    en: "Ellipse",
  },
  "shortcuts.toolText": {
    es: "Texto",
    en: "Text",
  },
  "shortcuts.toolBadge": {
    es: "Globo numerado",
    en: "Numbered badge",
  },
  "shortcuts.toolBlur": {
    es: "Difuminar",
    en: "Blur",
  },
  "shortcuts.toolHighlight": {
    es: "Resaltar",
    en: "Highlight",
  },
  "shortcuts.toolSpotlight": {
    es: "Foco",
    en: "Spotlight",
  },
  "shortcuts.toolCrop": {
    es: "Recortar",
    en: "Crop",
  },
  "shortcuts.toolMeasure": {
    es: "Medir",
    en: "Measure",
  },
  "shortcuts.secEdit": {
    es: "Editar",
    en: "Edit",
  },
  "shortcuts.undo": {
    es: "Deshacer",
    en: "Undo",
  },
  "shortcuts.redo": {
    es: "Rehacer",
    en: "Redo",
  },
  "shortcuts.delete": {
    es: "Borrar la anotación seleccionada",
    en: "Delete the selected annotation",
  },
  "shortcuts.nudge": {
    es: "Mover la anotación seleccionada 1 px / 10 px",
    en: "Move the selected annotation 1 px / 10 px",
  },
  "shortcuts.duplicate": {
    es: "Duplicar la anotación seleccionada",
    en: "Duplicate the selected annotation",
  },
  "shortcuts.escDeselect": {
    es: "Soltar la selección",
    en: "Deselect",
  },
  "shortcuts.escCrop": {
    es: "Recorte: volver a la imagen entera",
    en: "Crop: back to the whole image",
  },
  "shortcuts.measureMods": {
    es: "Medir: cota de eje puro / en cualquier ángulo",
    en: "Measure: pure axis / any angle",
  },
  "shortcuts.zoom": {
    es: "Zoom",
    en: "Zoom",
  },
  "shortcuts.wheel": {
    es: "rueda",
    en: "wheel",
  },
  "shortcuts.secOutput": {
    es: "Guardar y compartir",
    en: "Save and share",
  },
  "shortcuts.saveName": {
    es: "Guardar y ponerle nombre",
    en: "Save and name it",
  },
  "shortcuts.copyClose": {
    es: "Copiar y ocultar la ventana",
    en: "Copy and hide the window",
  },
  "shortcuts.paste": {
    es: "Pegar una imagen como captura nueva",
    en: "Paste an image as a new capture",
  },
  "shortcuts.autoCopy": {
    es: "Prender/apagar el auto-copiar",
    en: "Turn auto-copy on/off",
  },
  "shortcuts.rightClickCopy": {
    es: "click derecho en Copiar",
    en: "right-click Copy",
  },
  "shortcuts.secNav": {
    es: "Navegar",
    en: "Navigate",
  },
  "shortcuts.prevNext": {
    es: "Captura anterior / siguiente (sin anotación seleccionada)",
    en: "Previous / next capture (with no annotation selected)",
  },
  "shortcuts.help": {
    es: "Esta ayuda",
    en: "This help",
  },
} satisfies TextTable;
