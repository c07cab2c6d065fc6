// Texts of the flowEngine area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const flowEngineTexts = {
  "flowEngine.stepError": {
    es: "Paso {step} de {total} ({type}): {msg}",
    en: "Step {step} of {total} ({type}): {msg}",
  },
  "flowEngine.stepErrorNamed": {
    es: "Paso {step} de {total} «{name}» ({type}): {msg}",
    en: "Step {step} of {total} «{name}» ({type}): {msg}",
  },
  "flowEngine.timeout": {
    es: "Tiempo de espera agotado ({secs} s).",
    en: "Timed out ({secs} s).",
  },
  "flowEngine.canceledByUser": {
    es: "Cancelado por el usuario.",
    en: "Canceled by user.",
  },
  "flowEngine.ocrNoTextStopped": {
    es: "La captura no tiene texto: el flujo terminó acá, sin error.",
    en: "The capture has no text: the flow stopped here, without error.",
  },
  "flowEngine.responseTruncated": {
    es: "[…respuesta truncada a {kb} KB…]",
    en: "[…response truncated to {kb} KB…]",
  },
  "flowEngine.errEmptyUrl": {
    es: "La URL del webhook está vacía.",
    en: "The webhook URL is empty.",
  },
  "flowEngine.errBadMethod": {
    es: "Método HTTP inválido: {detail}",
    en: "Invalid HTTP method: {detail}",
  },
  "flowEngine.errUnreachable": {
    es: "No se pudo contactar al webhook: {detail}",
    en: "Couldn't reach the webhook: {detail}",
  },
  "flowEngine.errNetworkPath": {
    es: "Ruta de red o de dispositivo rechazada (tiene que ser local): {detail}",
    en: "Network or device path rejected (must be local): {detail}",
  },
  "flowEngine.errRelativePath": {
    es: "Ruta relativa rechazada (tiene que ser absoluta): {detail}",
    en: "Relative path rejected (must be absolute): {detail}",
  },
  "flowEngine.errParentDir": {
    es: "Ruta con `..` rechazada: {detail}",
    en: "Path with `..` rejected: {detail}",
  },
  "flowEngine.badUrl": {
    es: "La URL a abrir no es http(s): \"{url}\"",
    en: "The URL to open is not http(s): \"{url}\"",
  },
  "flowEngine.badFolder": {
    es: "La carpeta tiene que ser una ruta absoluta en este equipo (no de red): \"{folder}\"",
    en: "The folder must be an absolute path on this computer (not a network path): \"{folder}\"",
  },
  "flowEngine.unknownVar": {
    es: "Variable {{{var}}} sin valor en este punto del flow.",
    en: "Variable {{{var}}} has no value at this point in the flow.",
  },
} satisfies TextTable;
