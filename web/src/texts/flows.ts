// Texts of the flows area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const flowsTexts = {
  "flows.title": {
    es: "Mis Flujos",
    en: "My Flows",
  },
  "flows.intro": {
    es: "Pipelines post-captura (ver FLOWS.md): creá un flow con el editor o pegá un JSON que te hayan compartido.",
    en: "Post-capture pipelines (see FLOWS.md): create a flow with the editor or paste a shared JSON.",
  },
  "flows.newFlow": {
    es: "+ Nuevo flow",
    en: "+ New flow",
  },
  "flows.helpTitle": {
    es: "Guía de Flujos",
    en: "Flows guide",
  },
  "flows.importJson": {
    es: "Importar JSON…",
    en: "Import JSON…",
  },
  "flows.recipes": {
    es: "Recetas:",
    en: "Recipes:",
  },
  "flows.recipeTitle": {
    es: "Abre el editor con este flow de ejemplo pre-cargado",
    en: "Opens the editor with this sample flow pre-loaded",
  },
  "flows.empty": {
    es: "Todavía no hay flows. Importá un JSON para crear el primero.",
    en: "No flows yet. Import a JSON to create the first one.",
  },
  "flows.import": {
    es: "Importar",
    en: "Import",
  },
  "flows.importPlaceholder": {
    es: "{\"name\": \"Mi flow\", \"trigger\": {\"type\": \"manual\"}, \"steps\": [...]}",
    en: "{\"name\": \"My flow\", \"trigger\": {\"type\": \"manual\"}, \"steps\": [...]}",
  },
  "flows.edit": {
    es: "Editar",
    en: "Edit",
  },
  "flows.editTitle": {
    es: "Abrir en el editor visual",
    en: "Open in visual editor",
  },
  "flows.export": {
    es: "Exportar",
    en: "Export",
  },
  "flows.exportTitle": {
    es: "Copiar el JSON al portapapeles (tokens sanitizados)",
    en: "Copy JSON to clipboard (tokens sanitized)",
  },
  "flows.duplicate": {
    es: "Duplicar",
    en: "Duplicate",
  },
  "flows.delete": {
    es: "Borrar",
    en: "Delete",
  },
  "flows.deleteConfirm": {
    es: "¿Borrar?",
    en: "Delete?",
  },
  "flows.triggerAutoTitle": {
    es: "Corre solo al capturar",
    en: "Runs automatically on capture",
  },
  "flows.triggerManualTitle": {
    es: "Botón post-captura",
    en: "Post-capture button",
  },
  "flows.pendingTitle": {
    es: "Inactivo hasta completar los tokens del JSON",
    en: "Inactive until JSON tokens are filled in",
  },
  "flows.pendingToggleTitle": {
    es: "Tiene tokens por completar: editá el JSON y reimportalo.",
    en: "Has tokens to fill in: edit the JSON and re-import it.",
  },
  "flows.toggleDeactivate": {
    es: "Desactivar",
    en: "Deactivate",
  },
  "flows.badgeAuto": {
    es: "auto",
    en: "auto",
  },
  "flows.badgeManual": {
    es: "manual",
    en: "manual",
  },
  "flows.badgePending": {
    es: "⚠ tokens",
    en: "⚠ tokens",
  },
  "flows.unnamed": {
    es: "(sin nombre)",
    en: "(unnamed)",
  },
  "flows.exportFailed": {
    es: "No se pudo copiar «{name}» al portapapeles: {error}",
    en: "Couldn't copy «{name}» to the clipboard: {error}",
  },
  "flows.toggleActivate": {
    es: "Activar",
    en: "Activate",
  },
  "flows.exported": {
    es: "«{name}» copiado al portapapeles (tokens sanitizados).",
    en: "«{name}» copied to clipboard (tokens sanitized).",
  },
  "flows.saved": {
    es: "«{name}» guardado.",
    en: "«{name}» saved.",
  },
  "flows.importedOk": {
    es: "{count} flow(s) importado(s).",
    en: "{count} flow(s) imported.",
  },
  "flows.importedPending": {
    es: "{pending} quedó inactivo: tiene tokens por completar.",
    en: "{pending} left inactive: has tokens to fill in.",
  },
  "flows.quarantined": {
    es: "Estos flujos de flows.json no se pudieron cargar y quedaron afuera (el resto anda normal):",
    en: "These flows in flows.json could not be loaded and were left out (the rest work normally):",
  },
  "flows.errFutureVersion": {
    es: "Formato de flow v{version}: más nuevo que el que entiende esta versión de la app. Actualizá la app.",
    en: "Flow format v{version}: newer than this version of the app understands. Update the app.",
  },
  "flows.errNotObject": {
    es: "El JSON no es un flow (se esperaba un objeto).",
    en: "The JSON is not a flow (expected an object).",
  },
  "flows.errNoName": {
    es: "El flow no tiene nombre (`name`).",
    en: "The flow has no name (`name`).",
  },
  "flows.errBadTrigger": {
    es: "«{name}»: trigger.type debe ser \"auto\" o \"manual\".",
    en: "«{name}»: trigger.type must be \"auto\" or \"manual\".",
  },
  "flows.errNoSteps": {
    es: "«{name}»: el flow no tiene steps.",
    en: "«{name}»: the flow has no steps.",
  },
  "flows.stepRef": {
    es: "paso {n} ({label})",
    en: "step {n} ({label})",
  },
  "flows.stepRefNamed": {
    es: "paso {n} «{step}» ({label})",
    en: "step {n} «{step}» ({label})",
  },
  "flows.errUnknownType": {
    es: "«{name}», step {n}: tipo desconocido \"{type}\". Soportados: {supported}.",
    en: "«{name}», step {n}: unknown type \"{type}\". Supported: {supported}.",
  },
  "flows.errDuplicateId": {
    es: "«{name}»: id de step repetido \"{id}\".",
    en: "«{name}»: duplicate step id \"{id}\".",
  },
  "flows.errMissingField": {
    es: "«{name}», {where}: falta «{field}» (`config.{key}`).",
    en: "«{name}», {where}: missing «{field}» (`config.{key}`).",
  },
  "flows.errBadNumber": {
    es: "«{name}», {where}: «{field}» (`config.{key}`) = {value} tiene que ser un número entre {range}.",
    en: "«{name}», {where}: «{field}» (`config.{key}`) = {value} must be a number in {range}.",
  },
  "flows.errBadInteger": {
    es: "«{name}», {where}: «{field}» (`config.{key}`) = {value} tiene que ser un entero entre {range}.",
    en: "«{name}», {where}: «{field}» (`config.{key}`) = {value} must be an integer in {range}.",
  },
  "flows.errUnknownVar": {
    es: "«{name}», {where}: la variable {{{var}}} no existe o es de un paso posterior. Disponibles ahí: {available}.",
    en: "«{name}», {where}: variable {{{var}}} unknown or from a later step. Available here: {available}.",
  },
  "flows.errInvalidJson": {
    es: "El texto pegado no es JSON válido.",
    en: "The pasted text is not valid JSON.",
  },
  "flows.newFlowName": {
    es: "Nuevo flow",
    en: "New flow",
  },
  "flows.duplicateName": {
    es: "{name} (copia)",
    en: "{name} (copy)",
  },
} satisfies TextTable;
