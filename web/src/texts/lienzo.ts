// Texts of the lienzo area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const lienzoTexts = {
  "lienzo.title": {
    es: "Lienzo",
    en: "Canvas",
  },
  "lienzo.open": {
    es: "Abrir Lienzo",
    en: "Open Canvas",
  },
  "lienzo.openTitle": {
    es: "Lienzo: armar una imagen (collage) con varias capturas",
    en: "Canvas: build an image (collage) from several captures",
  },
  "lienzo.modeImage": {
    es: "Imagen",
    en: "Image",
  },
  "lienzo.modeCarousel": {
    es: "Carrusel",
    en: "Carousel",
  },
  "lienzo.sources": {
    es: "Capturas",
    en: "Captures",
  },
  "lienzo.empty": {
    es: "Capturá algo primero para armar tu lienzo.",
    en: "Capture something first to build your canvas.",
  },
  "lienzo.dropHint": {
    es: "Arrastrá capturas acá (o clic en una)",
    en: "Drag captures here (or click one)",
  },
  "lienzo.addHint": {
    es: "Clic para agregar, o arrastrá al lienzo",
    en: "Click to add, or drag onto the canvas",
  },
  "lienzo.size": {
    es: "Tamaño",
    en: "Size",
  },
  "lienzo.sizeAuto": {
    es: "Auto (según imagen)",
    en: "Auto (fit image)",
  },
  "lienzo.clear": {
    es: "Limpiar",
    en: "Clear",
  },
  "lienzo.clearConfirm": {
    es: "¿Vaciar el lienzo? Se quitan todas las imágenes.",
    en: "Clear the canvas? All images will be removed.",
  },
  "lienzo.closeKeep": {
    es: "Cerrar (no borra: podés volver y seguir)",
    en: "Close (keeps your work — reopen to continue)",
  },
  "lienzo.insertBefore": {
    es: "Insertar página antes",
    en: "Insert page before",
  },
  "lienzo.insertAfter": {
    es: "Insertar página después",
    en: "Insert page after",
  },
  "lienzo.annotate": {
    es: "Anotar",
    en: "Annotate",
  },
  "lienzo.annotateTitle": {
    es: "Dibujar flechas, texto y formas sobre el lienzo",
    en: "Draw arrows, text and shapes on the canvas",
  },
  "lienzo.toolSelect": {
    es: "Seleccionar",
    en: "Select",
  },
  "lienzo.toolArrow": {
    es: "Flecha",
    en: "Arrow",
  },
  "lienzo.toolRect": {
    es: "Rectángulo",
    en: "Rectangle",
  },
  "lienzo.toolEllipse": {
    es: "Elipse",
    en: "Ellipse",
  },
  "lienzo.toolHighlight": {
    es: "Resaltar",
    en: "Highlight",
  },
  "lienzo.toolText": {
    es: "Texto",
    en: "Text",
  },
  "lienzo.undo": {
    es: "Deshacer ({mod}Z)",
    en: "Undo ({mod}Z)",
  },
  "lienzo.redo": {
    es: "Rehacer ({mod}{shift}Z)",
    en: "Redo ({mod}{shift}Z)",
  },
  "lienzo.bg": {
    es: "Fondo",
    en: "Background",
  },
  "lienzo.export": {
    es: "Exportar PNG",
    en: "Export PNG",
  },
  "lienzo.exportPdf": {
    es: "Exportar PDF",
    en: "Export PDF",
  },
  "lienzo.close": {
    es: "Cerrar",
    en: "Close",
  },
  "lienzo.page": {
    es: "Página {n}",
    en: "Page {n}",
  },
  "lienzo.movePageLeft": {
    es: "Mover página ←",
    en: "Move page ←",
  },
  "lienzo.movePageRight": {
    es: "Mover página →",
    en: "Move page →",
  },
  "lienzo.removePage": {
    es: "Quitar página",
    en: "Remove page",
  },
  "lienzo.delete": {
    es: "Borrar",
    en: "Delete",
  },
  "lienzo.toBack": {
    es: "Enviar al fondo",
    en: "Send to back",
  },
  "lienzo.copy": {
    es: "Copiar",
    en: "Copy",
  },
  "lienzo.copied": {
    es: "¡Copiado!",
    en: "Copied!",
  },
  "lienzo.copyTitle": {
    es: "Copiar el collage al portapapeles",
    en: "Copy the collage to the clipboard",
  },
  "lienzo.copyPageTitle": {
    es: "Copiar esta página al portapapeles (PNG)",
    en: "Copy this page to the clipboard (PNG)",
  },
  "lienzo.arrange": {
    es: "Acomodar",
    en: "Arrange",
  },
  "lienzo.arrangeTitle": {
    es: "Acomodar las imágenes lado a lado / en grilla sin solaparse",
    en: "Arrange images side by side / in a grid without overlap",
  },
  "lienzo.quality": {
    es: "Calidad",
    en: "Quality",
  },
  "lienzo.qualityHigh": {
    es: "Alta",
    en: "High",
  },
  "lienzo.qualityMedium": {
    es: "Media",
    en: "Medium",
  },
  "lienzo.qualityLow": {
    es: "Baja",
    en: "Low",
  },
  "lienzo.qualityLossless": {
    es: "PNG (sin pérdida)",
    en: "PNG (lossless)",
  },
  "lienzo.qualityTitle": {
    es: "Calidad/peso del PDF. JPEG pesa mucho menos que PNG manteniendo 1080px.",
    en: "PDF quality/size. JPEG is far lighter than PNG while keeping 1080px.",
  },
  "lienzo.maxPages": {
    es: "Un carrusel llega hasta {n} páginas.",
    en: "A carousel holds up to {n} pages.",
  },
  "lienzo.layout": {
    es: "Plantilla",
    en: "Layout",
  },
  "lienzo.layoutTitle": {
    es: "Cómo se acomodan las imágenes y el texto en la página.",
    en: "How images and text are arranged on the page.",
  },
  "lienzo.layoutFree": {
    es: "Libre (a mano)",
    en: "Free (manual)",
  },
  "lienzo.layoutText": {
    es: "Solo texto",
    en: "Text only",
  },
  "lienzo.layoutFit": {
    es: "1 imagen (entera)",
    en: "1 image (fit)",
  },
  "lienzo.layoutFill": {
    es: "1 imagen (a sangre)",
    en: "1 image (fill)",
  },
  "lienzo.layoutStack2": {
    es: "2 apiladas",
    en: "2 stacked",
  },
  "lienzo.layoutGrid": {
    es: "Grilla",
    en: "Grid",
  },
  "lienzo.slideTitle": {
    es: "Titular",
    en: "Headline",
  },
  "lienzo.slideTitlePlaceholder": {
    es: "El gancho de esta página",
    en: "This page's hook",
  },
  "lienzo.slideBody": {
    es: "Texto",
    en: "Body",
  },
  "lienzo.slideBodyPlaceholder": {
    es: "Un par de líneas (opcional)",
    en: "A couple of lines (optional)",
  },
  "lienzo.textFits": {
    es: "El texto se ajusta solo al tamaño de la página.",
    en: "Text is auto-sized to fit the page.",
  },
  "lienzo.textTruncated": {
    es: "⚠ No entra completo: se acorta con «…». Escribí menos.",
    en: "⚠ Does not fit: it gets clipped with “…”. Write less.",
  },
  "lienzo.bodyTruncated": {
    es: "⚠ El cuerpo no entra completo: se acorta con «…». Acortalo o pasá parte a otra página.",
    en: "⚠ The body does not fit: it gets clipped with “…”. Shorten it or move part to another page.",
  },
  "lienzo.exported": {
    es: "Exportado: {name}",
    en: "Exported: {name}",
  },
  "lienzo.exportedPdf": {
    es: "Exportado: {name} ({n} págs.)",
    en: "Exported: {name} ({n} pages)",
  },
  "lienzo.arrangeAnnoConfirm": {
    es: "Las anotaciones no se mueven con las imágenes: quedan donde están y pueden quedar desfasadas. ¿Acomodar igual?",
    en: "Annotations don't move with the images: they stay where they are and may end up misplaced. Arrange anyway?",
  },
  "lienzo.annoStay": {
    es: "Las imágenes se reacomodaron, pero las anotaciones quedan donde estaban: revisalas en Anotar.",
    en: "The images were rearranged, but annotations stay where they were — check them in Annotate.",
  },
  "lienzo.colorRed": {
    es: "Rojo",
    en: "Red",
  },
  "lienzo.colorOrange": {
    es: "Naranja",
    en: "Orange",
  },
  "lienzo.colorYellow": {
    es: "Amarillo",
    en: "Yellow",
  },
  "lienzo.colorGreen": {
    es: "Verde",
    en: "Green",
  },
  "lienzo.colorBlue": {
    es: "Azul",
    en: "Blue",
  },
  "lienzo.colorPurple": {
    es: "Violeta",
    en: "Purple",
  },
  "lienzo.colorBlack": {
    es: "Negro",
    en: "Black",
  },
  "lienzo.colorWhite": {
    es: "Blanco",
    en: "White",
  },
  "lienzo.colorNavy": {
    es: "Azul noche",
    en: "Navy",
  },
  "lienzo.colorLightGray": {
    es: "Gris claro",
    en: "Light gray",
  },
  "lienzo.colorTransparent": {
    es: "Transparente",
    en: "Transparent",
  },
} satisfies TextTable;
