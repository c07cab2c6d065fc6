// Texts of the app area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const appTexts = {
  "app.captureScreen": {
    es: "Pantalla",
    en: "Screen",
  },
  "app.captureScreenTitle": {
    es: "Capturar la pantalla activa ({mod}{shift}2)",
    en: "Capture the active screen ({mod}{shift}2)",
  },
  "app.captureRegion": {
    es: "Región",
    en: "Region",
  },
  "app.captureRegionTitle": {
    es: "Seleccionar una región de la pantalla ({mod}{shift}7)",
    en: "Select a region of the screen ({mod}{shift}7)",
  },
  "app.captureWindow": {
    es: "Ventana",
    en: "Window",
  },
  "app.captureWindowTitle": {
    es: "Hacé click en una ventana para capturarla",
    en: "Click a window to capture it",
  },
  "app.openFile": {
    es: "Abrir imagen",
    en: "Open image",
  },
  "app.openFileTitle": {
    es: "Abrir una imagen del disco ({mod}O)",
    en: "Open an image from disk ({mod}O)",
  },
  "app.delayTitle": {
    es: "Retardo antes de capturar",
    en: "Delay before capturing",
  },
  "app.delayNone": {
    es: "0s",
    en: "0s",
  },
  "app.save": {
    es: "Guardar",
    en: "Save",
  },
  "app.saveTitle": {
    es: "Guardar en la carpeta por defecto (con anotaciones)",
    en: "Save to the default folder (with annotations)",
  },
  "app.saveAs": {
    es: "Guardar como…",
    en: "Save as…",
  },
  "app.saveAsTitle": {
    es: "Guardar como… (elegir ubicación)",
    en: "Save as… (choose location)",
  },
  "app.copy": {
    es: "Copiar",
    en: "Copy",
  },
  "app.copyTitle": {
    es: "Copiar al portapapeles (con anotaciones). {mod}↩ copia y oculta la ventana.",
    en: "Copy to clipboard (with annotations). {mod}↩ copies and hides the window.",
  },
  "app.copyRightClickHint": {
    es: "Click derecho: auto-copiar cada captura al sacarla — ahora {state}.",
    en: "Right-click: auto-copy every capture when taken — currently {state}.",
  },
  "app.copyAutoCopyOn": {
    es: "ACTIVADO (borde azul con punto)",
    en: "ON (blue outline with dot)",
  },
  "app.copyAutoCopyOff": {
    es: "desactivado",
    en: "off",
  },
  "app.sendWebhook": {
    es: "Enviar a webhook",
    en: "Send to webhook",
  },
  "app.sendWebhookTitle": {
    es: "Enviar al webhook configurado (imagen y/o OCR)",
    en: "Send to the configured webhook (image and/or OCR)",
  },
  "app.myFlows": {
    es: "Mis Flujos",
    en: "My Flows",
  },
  "app.myFlowsTitle": {
    es: "Mis Flujos (pipelines post-captura)",
    en: "My Flows (post-capture pipelines)",
  },
  "app.about": {
    es: "Acerca de",
    en: "About",
  },
  "app.preferences": {
    es: "Preferencias",
    en: "Preferences",
  },
  "app.monitors": {
    es: "Monitores:",
    en: "Monitors:",
  },
  "app.autoFlowsPauseTitle": {
    es: "Pausa global de los flows automáticos (no borra nada)",
    en: "Global pause for automatic flows (nothing is deleted)",
  },
  "app.autoFlowsLabel": {
    es: "Flujos automáticos ({count})",
    en: "Automatic flows ({count})",
  },
  "app.runFlowTitle": {
    es: "Ejecutar «{name}» sobre la captura activa",
    en: "Run «{name}» on the active capture",
  },
  "app.flowRunTitle": {
    es: "Flujo «{name}»",
    en: "Flow «{name}»",
  },
  "app.flowRunStep": {
    es: " · paso {current}/{total}",
    en: " · step {current}/{total}",
  },
  "app.flowRunWaiting": {
    es: " · en espera",
    en: " · waiting",
  },
  "app.cancelRun": {
    es: "Cancelar",
    en: "Cancel",
  },
  "app.emptyTitle": {
    es: "¿Qué querés capturar?",
    en: "What do you want to capture?",
  },
  "app.emptyCopyText": {
    es: "Copiar texto",
    en: "Copy text",
  },
  "app.emptyHint": {
    es: "Los atajos andan con la ventana cerrada. También podés pegar ({mod}V), soltar una imagen acá o",
    en: "Shortcuts work with the window closed. You can also paste ({mod}V), drop an image here or",
  },
  "app.memTitle": {
    es: "Tamaño de la captura activa / de toda la lista (con sus pasos de deshacer)",
    en: "Size of the active capture / of the whole list (undo steps included)",
  },
  "app.captureSingular": {
    es: "captura",
    en: "capture",
  },
  "app.capturePlural": {
    es: "capturas",
    en: "captures",
  },
  "app.statusCapturing": {
    es: "Capturando…",
    en: "Capturing…",
  },
  "app.statusCaptureDone": {
    es: "Captura lista",
    en: "Capture ready",
  },
  "app.statusCountdown": {
    es: "Capturando en {s}…",
    en: "Capturing in {s}…",
  },
  "app.statusPickWindow": {
    es: "Hacé click en la ventana a capturar (Esc para cancelar)",
    en: "Click the window you want to capture (Esc to cancel)",
  },
  "app.statusWindowCaptured": {
    es: "Ventana capturada",
    en: "Window captured",
  },
  "app.statusRegionCaptured": {
    es: "Región capturada",
    en: "Region captured",
  },
  "app.themeToggle": {
    es: "Cambiar tema",
    en: "Change theme",
  },
  "app.themeToggleTitle": {
    es: "Tema: {current}. Click → {next}",
    en: "Theme: {current}. Click → {next}",
  },
  "app.statusOpened": {
    es: "Imagen abierta",
    en: "Image opened",
  },
  "app.statusOpenedMany": {
    es: "{n} imágenes abiertas",
    en: "{n} images opened",
  },
  "app.dropHint": {
    es: "Soltá para abrir la imagen",
    en: "Drop to open the image",
  },
  "app.dropUnsupported": {
    es: "Eso no es una imagen: se pueden abrir PNG, JPG, GIF, BMP, WebP o TIFF",
    en: "That's not an image: PNG, JPG, GIF, BMP, WebP or TIFF can be opened",
  },
  "app.statusAutoSaved": {
    es: "Autoguardado en",
    en: "Auto-saved to",
  },
  "app.statusSaved": {
    es: "Guardado en",
    en: "Saved to",
  },
  "app.statusSavedAll": {
    es: "Guardadas {n} captura(s)",
    en: "Saved {n} capture(s)",
  },
  "app.statusSavedAllFailed": {
    es: "Guardadas {n} captura(s), {failed} fallaron",
    en: "Saved {n} capture(s), {failed} failed",
  },
  "app.autoSaveToggle": {
    es: "Guardar a disco automáticamente",
    en: "Save to disk automatically",
  },
  "app.autoSaveTarget": {
    es: "en {where}",
    en: "in {where}",
  },
  "app.autoSaveOfferTitle": {
    es: "Guardar automáticamente",
    en: "Save automatically",
  },
  "app.autoSaveOfferBody": {
    es: "Desde ahora las capturas nuevas se guardan solas. Hay {n} captura(s) en la lista sin guardar: ¿guardarlas también?",
    en: "New captures are saved automatically from now on. There are {n} unsaved capture(s) in the list: save them too?",
  },
  "app.autoSaveOfferOk": {
    es: "Guardar las {n}",
    en: "Save the {n}",
  },
  "app.autoSaveOfferNo": {
    es: "Solo las nuevas",
    en: "Only new ones",
  },
  "app.revealHint": {
    es: "Mostrar el archivo en el gestor de archivos",
    en: "Show the file in the file manager",
  },
  "app.statusRenamed": {
    es: "Renombrado en",
    en: "Renamed in",
  },
  "app.statusMoved": {
    es: "Movido a",
    en: "Moved to",
  },
  "app.statusBackedUp": {
    es: "Backup en",
    en: "Backed up to",
  },
  "app.reopenSession": {
    es: "Reabrir todas ({n})",
    en: "Reopen all ({n})",
  },
  "app.sessionRecentLabel": {
    es: "Guardadas la última vez",
    en: "Saved last time",
  },
  "app.reopenSessionTitle": {
    es: "Volver a cargar las imágenes guardadas la última vez",
    en: "Reload the images saved last time",
  },
  "app.sessionForget": {
    es: "Quitar de la lista (el archivo no se borra)",
    en: "Remove from the list (the file is not deleted)",
  },
  "app.sessionForgetAll": {
    es: "Olvidar todas",
    en: "Forget all",
  },
  "app.sessionForgetAllTitle": {
    es: "Dejar de mostrar las guardadas la última vez (los archivos no se tocan)",
    en: "Stop showing the images saved last time (the files are not touched)",
  },
  "app.sessionMenuReopen": {
    es: "Reabrir",
    en: "Reopen",
  },
  "app.sessionMenuRevealWin": {
    es: "Mostrar en el gestor de archivos",
    en: "Show in file manager",
  },
  "app.statusSessionMissing": {
    es: "Ya no está: {name} (se movió o se borró). La saqué de la lista",
    en: "It's gone: {name} (moved or deleted). Removed it from the list",
  },
  "app.statusSessionMissingMany": {
    es: "{n} ya no están (se movieron o se borraron). Las saqué de la lista",
    en: "{n} are gone (moved or deleted). Removed them from the list",
  },
  "app.statusSessionReopenedSomeMissing": {
    es: "Última sesión reabierta ({n}) · {m} ya no estaban",
    en: "Last session reopened ({n}) · {m} were gone",
  },
  "app.statusRecovered": {
    es: "Se recuperaron capturas sin guardar de la sesión anterior ({n})",
    en: "Recovered unsaved captures from the last session ({n})",
  },
  "app.statusSessionReopened": {
    es: "Última sesión reabierta ({n})",
    en: "Last session reopened ({n})",
  },
  "app.renameExists": {
    es: "Ya existe un archivo con ese nombre en la carpeta",
    en: "A file with that name already exists in the folder",
  },
  "app.statusCopied": {
    es: "Copiado al portapapeles",
    en: "Copied to clipboard",
  },
  "app.statusAutoCopyOn": {
    es: "Auto-copiar al capturar: activado",
    en: "Auto-copy on capture: on",
  },
  "app.statusAutoCopyOff": {
    es: "Auto-copiar al capturar: desactivado",
    en: "Auto-copy on capture: off",
  },
  "app.statusSendingWebhook": {
    es: "Enviando al webhook…",
    en: "Sending to webhook…",
  },
  "app.statusWebhookSent": {
    es: "Enviado al webhook (HTTP {status})",
    en: "Sent to webhook (HTTP {status})",
  },
  "app.statusCropped": {
    es: "Recortado",
    en: "Cropped",
  },
  "app.statusPasted": {
    es: "Imagen pegada",
    en: "Image pasted",
  },
  "app.statusShortcutsReady": {
    es: "Atajos listos · {mod}{shift}2 full · {mod}{shift}7 región · {mod}{shift}8 texto",
    en: "Shortcuts ready · {mod}{shift}2 full · {mod}{shift}7 region · {mod}{shift}8 text",
  },
  "app.textReading": {
    es: "Leyendo texto…",
    en: "Reading text…",
  },
  "app.textCopied": {
    es: "Texto copiado · {count} caracteres",
    en: "Text copied · {count} characters",
  },
  "app.textNone": {
    es: "No se encontró texto en la región",
    en: "No text found in the region",
  },
  "app.textStale": {
    es: "No se copió el texto: la captura cambió mientras se leía",
    en: "Text not copied: the capture changed while it was being read",
  },
  "app.textFailed": {
    es: "No se pudo leer el texto: {error}",
    en: "Could not read the text: {error}",
  },
  "app.statusGrantPerm": {
    es: "Falta permiso para capturar la pantalla: revisá la configuración del sistema y volvé a intentar",
    en: "Screen capture permission is missing: check the system settings and try again",
  },
  "app.statusFlowDone": {
    es: "Flujo «{name}» completado ✓",
    en: "Flow «{name}» completed ✓",
  },
  "app.errorShortcuts": {
    es: "No se pudieron registrar los atajos: {error}",
    en: "Could not register shortcuts: {error}",
  },
  "app.errorWebhook": {
    es: "Webhook: {error}",
    en: "Webhook: {error}",
  },
  "app.errorBackup": {
    es: "El archivo se guardó, pero el backup a la nube falló: {error}",
    en: "The file was saved, but the cloud backup failed: {error}",
  },
  "app.errorFlowFailed": {
    es: "Flujo «{name}» — {error}",
    en: "Flow «{name}» — {error}",
  },
  "app.openFileFilter": {
    es: "Imágenes",
    en: "Images",
  },
  "app.quitTitle": {
    es: "Salir de Corvalinth Screen Capture",
    en: "Quit Corvalinth Screen Capture",
  },
  "app.quitSaveBody": {
    es: "Si salís ahora se pierde lo que no está guardado: {what}. ¿Guardar todas antes de salir?",
    en: "Quitting now loses what isn't saved: {what}. Save them all before quitting?",
  },
  "app.quitSaveBodyLienzo": {
    es: "Si salís ahora se pierde lo que no está guardado: {what}. Las capturas se pueden guardar antes de salir; el Lienzo se pierde igual.",
    en: "Quitting now loses what isn't saved: {what}. The captures can be saved before quitting; the Canvas is lost anyway.",
  },
  "app.quitSaveAll": {
    es: "Guardar todas y salir",
    en: "Save all and quit",
  },
  "app.quitDontSave": {
    es: "No guardar…",
    en: "Don't save…",
  },
  "app.quitLossBody": {
    es: "Si salís ahora se pierde: {what}. ¿Salir igual?",
    en: "Quitting now loses: {what}. Quit anyway?",
  },
  "app.quitWithoutSaving": {
    es: "Salir sin guardar",
    en: "Quit without saving",
  },
} satisfies TextTable;
