// Texts of the flowEditor area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const flowEditorTexts = {
  "flowEditor.titleNew": {
    es: "Nuevo flow",
    en: "New flow",
  },
  "flowEditor.titleEdit": {
    es: "Editar flow",
    en: "Edit flow",
  },
  "flowEditor.labelName": {
    es: "Nombre",
    en: "Name",
  },
  "flowEditor.labelDescription": {
    es: "Descripción",
    en: "Description",
  },
  "flowEditor.labelTrigger": {
    es: "Disparo",
    en: "Trigger",
  },
  "flowEditor.triggerManual": {
    es: "Manual (botón post-captura)",
    en: "Manual (post-capture button)",
  },
  "flowEditor.triggerAuto": {
    es: "Automático (al capturar)",
    en: "Automatic (on capture)",
  },
  "flowEditor.labelActive": {
    es: "Activo",
    en: "Active",
  },
  "flowEditor.stepsTitle": {
    es: "Pasos",
    en: "Steps",
  },
  "flowEditor.stepsEmpty": {
    es: "Agregá el primer paso con los botones de abajo.",
    en: "Add the first step with the buttons below.",
  },
  "flowEditor.addStep": {
    es: "Agregar paso:",
    en: "Add step:",
  },
  "flowEditor.stepUp": {
    es: "Subir",
    en: "Move up",
  },
  "flowEditor.stepDown": {
    es: "Bajar",
    en: "Move down",
  },
  "flowEditor.stepRemove": {
    es: "Quitar paso",
    en: "Remove step",
  },
  "flowEditor.stepOutputLabel": {
    es: "Su output:",
    en: "Its output:",
  },
  "flowEditor.dryRunBtn": {
    es: "▶ Ejecutar hasta acá",
    en: "▶ Run up to here",
  },
  "flowEditor.dryRunning": {
    es: "Ejecutando…",
    en: "Running…",
  },
  "flowEditor.dryRunConfirm": {
    es: "No es una simulación: esto ejecuta de verdad {steps}.",
    en: "This is not a simulation: it really runs {steps}.",
  },
  "flowEditor.dryRunConfirmBtn": {
    es: "Ejecutar igual",
    en: "Run anyway",
  },
  "flowEditor.dryRunTitleNoCapture": {
    es: "Elegí una captura primero (usa la captura activa)",
    en: "Select a capture first (uses the active capture)",
  },
  "flowEditor.dryRunTitle": {
    es: "Corre los pasos 1…{n} DE VERDAD con la captura activa",
    en: "Runs steps 1…{n} FOR REAL with the active capture",
  },
  "flowEditor.dryRunStopped": {
    es: "Se cortó acá: {reason}",
    en: "Stopped here: {reason}",
  },
  "flowEditor.stepVarTitle": {
    es: "Variable: {var}",
    en: "Variable: {var}",
  },
  "flowEditor.kvDuplicate": {
    es: "Nombre repetido: solo se usa el último.",
    en: "Duplicate name: only the last one is used.",
  },
  "flowEditor.fixStep": {
    es: "Revisá el paso {n}.",
    en: "Check step {n}.",
  },
  "flowEditor.privacyAuto": {
    es: "⚠ Este flujo es automático: corre apenas capturás, sobre la captura cruda. Lo que tapes después (difuminado, recorte) NO protege lo que se manda al webhook o a la IA. Para mandar la versión editada, usá un flujo manual.",
    en: "⚠ This flow is automatic: it runs as soon as you capture, on the raw capture. Whatever you cover afterwards (blur, crop) does NOT protect what is sent to the webhook or the AI. To send the edited version, use a manual flow.",
  },
  "flowEditor.insertVar": {
    es: "Insertar variable",
    en: "Insert variable",
  },
  "flowEditor.kvName": {
    es: "Nombre",
    en: "Name",
  },
  "flowEditor.kvValue": {
    es: "Valor",
    en: "Value",
  },
  "flowEditor.kvRemove": {
    es: "Quitar",
    en: "Remove",
  },
  "flowEditor.kvAdd": {
    es: "+ Agregar",
    en: "+ Add",
  },
  "flowEditor.fieldRequired": {
    es: " *",
    en: " *",
  },
  "flowEditor.placeholderModel": {
    es: "elegí o escribí",
    en: "choose or type",
  },
  "flowEditor.placeholderModelFallback": {
    es: "p. ej. llava:7b",
    en: "e.g. llava:7b",
  },
  "flowEditor.save": {
    es: "Guardar",
    en: "Save",
  },
  "flowEditor.discardConfirmBtn": {
    es: "¿Descartar cambios?",
    en: "Discard changes?",
  },
  "flowEditor.discardHint": {
    es: "Tenés cambios sin guardar. Tocá de nuevo para descartarlos, o seguí editando para conservarlos.",
    en: "You have unsaved changes. Tap again to discard them, or keep editing to preserve them.",
  },
  "flowEditor.cancelTitle": {
    es: "Cancelar",
    en: "Cancel",
  },
  "flowEditor.discardTitle": {
    es: "Tenés cambios sin guardar: volvé a tocar para descartarlos",
    en: "You have unsaved changes: tap again to discard them",
  },
  "flowEditor.pendingTokensWarning": {
    es: "⚠ Hay tokens [INGRESA_TU_TOKEN_ACA] sin completar: el flow se guardará inactivo.",
    en: "⚠ There are [INGRESA_TU_TOKEN_ACA] tokens not yet filled in: the flow will be saved as inactive.",
  },
  "flowEditor.varImageLabel": {
    es: "la imagen de la captura",
    en: "the capture image",
  },
  "flowEditor.varTimestampLabel": {
    es: "fecha y hora (AAAAMMDD-HHMMSS)",
    en: "date and time (YYYYMMDD-HHMMSS)",
  },
  "flowEditor.varCaptureIdLabel": {
    es: "id de la captura",
    en: "capture id",
  },
} satisfies TextTable;
