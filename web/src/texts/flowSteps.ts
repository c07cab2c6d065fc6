// Texts of the flowSteps area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const flowStepsTexts = {
  "flowSteps.ocr.label": {
    es: "Extraer texto (OCR)",
    en: "Extract text (OCR)",
  },
  "flowSteps.ocr.description": {
    es: "Transcripción literal con el motor nativo del sistema.",
    en: "Literal transcription using the system's native engine.",
  },
  "flowSteps.ocr.output": {
    es: "el texto extraído",
    en: "the extracted text",
  },
  "flowSteps.ocr.fieldOnEmpty": {
    es: "Si la captura no tiene texto",
    en: "If the capture has no text",
  },
  "flowSteps.ocr.onEmptyStop": {
    es: "Terminar acá, sin error (no corre lo que sigue)",
    en: "Stop here, no error (the rest doesn't run)",
  },
  "flowSteps.ocr.onEmptyContinue": {
    es: "Seguir con el texto vacío",
    en: "Continue with empty text",
  },
  "flowSteps.ollama.label": {
    es: "Analizar con IA (Ollama)",
    en: "Analyze with AI (Ollama)",
  },
  "flowSteps.ollama.description": {
    es: "Manda la imagen a un modelo de visión con tu prompt.",
    en: "Sends the image to a vision model with your prompt.",
  },
  "flowSteps.ollama.output": {
    es: "la respuesta del modelo",
    en: "the model's response",
  },
  "flowSteps.ollama.fieldModel": {
    es: "Modelo",
    en: "Model",
  },
  "flowSteps.ollama.fieldPrompt": {
    es: "Prompt",
    en: "Prompt",
  },
  "flowSteps.ollama.fieldPromptHelp": {
    es: "La imagen va aparte, no la pegues en el prompt.",
    en: "The image is sent separately — do not paste it into the prompt.",
  },
  "flowSteps.ollama.fieldTemperature": {
    es: "Temperatura",
    en: "Temperature",
  },
  "flowSteps.ollama.fieldTemperaturePlaceholder": {
    es: "default del modelo",
    en: "model default",
  },
  "flowSteps.ollama.fieldHost": {
    es: "Host de Ollama",
    en: "Ollama host",
  },
  "flowSteps.ollama.fieldHostPlaceholder": {
    es: "vacío = localhost",
    en: "empty = localhost",
  },
  "flowSteps.webhook.label": {
    es: "Enviar a webhook",
    en: "Send to webhook",
  },
  "flowSteps.webhook.description": {
    es: "Request HTTP a una URL (el output es el body de la respuesta).",
    en: "HTTP request to a URL (output is the response body).",
  },
  "flowSteps.webhook.output": {
    es: "el body de la respuesta",
    en: "the response body",
  },
  "flowSteps.webhook.fieldMethod": {
    es: "Método",
    en: "Method",
  },
  "flowSteps.webhook.fieldHeaders": {
    es: "Cabeceras",
    en: "Headers",
  },
  "flowSteps.webhook.fieldPayloadFormat": {
    es: "Formato del payload",
    en: "Payload format",
  },
  "flowSteps.webhook.fieldPayloadFormatHelp": {
    es: "Multipart manda la imagen como archivo; ideal para capturas grandes.",
    en: "Multipart sends the image as a file; ideal for large captures.",
  },
  "flowSteps.webhook.payloadJson": {
    es: "JSON (body crudo)",
    en: "JSON (raw body)",
  },
  "flowSteps.webhook.payloadMultipart": {
    es: "Multipart (imagen como archivo)",
    en: "Multipart (image as file)",
  },
  "flowSteps.webhook.fieldBody": {
    es: "Body",
    en: "Body",
  },
  "flowSteps.webhook.fieldFields": {
    es: "Campos del formulario",
    en: "Form fields",
  },
  "flowSteps.webhook.fieldIncludeImage": {
    es: "Adjuntar la imagen de la captura",
    en: "Attach capture image",
  },
  "flowSteps.clipboard.label": {
    es: "Copiar al portapapeles",
    en: "Copy to clipboard",
  },
  "flowSteps.clipboard.description": {
    es: "Copia texto (o la imagen, si el contenido es solo {{trigger.image_base64}}).",
    en: "Copies text (or the image, if content is only {{trigger.image_base64}}).",
  },
  "flowSteps.clipboard.output": {
    es: "lo copiado",
    en: "what was copied",
  },
  "flowSteps.clipboard.fieldContent": {
    es: "Contenido",
    en: "Content",
  },
  "flowSteps.show_message.label": {
    es: "Mostrar mensaje",
    en: "Show message",
  },
  "flowSteps.show_message.description": {
    es: "Muestra un aviso dentro de la app (se cierra solo).",
    en: "Shows a notification inside the app (auto-closes).",
  },
  "flowSteps.show_message.output": {
    es: "el mensaje mostrado",
    en: "the message shown",
  },
  "flowSteps.show_message.fieldMessage": {
    es: "Mensaje",
    en: "Message",
  },
  "flowSteps.show_message.fieldMessagePlaceholder": {
    es: "Listo ✓ {{step_1.output}}",
    en: "Done ✓ {{step_1.output}}",
  },
  "flowSteps.open_url.label": {
    es: "Abrir URL",
    en: "Open URL",
  },
  "flowSteps.open_url.description": {
    es: "Abre una URL en el navegador (fija o salida de otro paso).",
    en: "Opens a URL in the browser (static or from another step's output).",
  },
  "flowSteps.open_url.output": {
    es: "la URL abierta",
    en: "the opened URL",
  },
  "flowSteps.open_url.fieldUrl": {
    es: "URL",
    en: "URL",
  },
  "flowSteps.open_url.fieldUrlPlaceholder": {
    es: "https://… o {{step_1.output}}",
    en: "https://… or {{step_1.output}}",
  },
  "flowSteps.save_to_disk.label": {
    es: "Guardar en disco",
    en: "Save to disk",
  },
  "flowSteps.save_to_disk.description": {
    es: "Escribe el contenido (texto o imagen) en un archivo.",
    en: "Writes content (text or image) to a file.",
  },
  "flowSteps.save_to_disk.output": {
    es: "la ruta del archivo",
    en: "the file path",
  },
  "flowSteps.save_to_disk.fieldFolder": {
    es: "Carpeta",
    en: "Folder",
  },
  "flowSteps.save_to_disk.fieldFolderPlaceholder": {
    es: "vacío = carpeta de guardado de la app",
    en: "empty = app save folder",
  },
  "flowSteps.save_to_disk.fieldFilename": {
    es: "Nombre de archivo",
    en: "Filename",
  },
  "flowSteps.save_to_disk.fieldContent": {
    es: "Contenido",
    en: "Content",
  },
  "flowSteps.append_to_file.label": {
    es: "Anexar a archivo",
    en: "Append to file",
  },
  "flowSteps.append_to_file.description": {
    es: "Agrega el contenido al final de un archivo de texto (lo crea si no existe).",
    en: "Appends content to the end of a text file (creates it if missing).",
  },
  "flowSteps.append_to_file.output": {
    es: "la ruta del archivo",
    en: "the file path",
  },
  "flowSteps.append_to_file.fieldSeparator": {
    es: "Separador",
    en: "Separator",
  },
  "flowSteps.append_to_file.fieldSeparatorPlaceholder": {
    es: "vacío = salto de línea",
    en: "empty = line break",
  },
  "flowSteps.append_to_file.fieldSeparatorHelp": {
    es: "Va en su propia línea entre lo ya escrito y el contenido nuevo (p. ej. ---).",
    en: "Goes on its own line between existing content and the new content (e.g. ---).",
  },
  "flowSteps.timeout": {
    es: "Timeout (segundos)",
    en: "Timeout (seconds)",
  },
  "flowSteps.webhook.methodPOST": {
    es: "POST",
    en: "POST",
  },
  "flowSteps.webhook.methodGET": {
    es: "GET",
    en: "GET",
  },
  "flowSteps.webhook.methodPUT": {
    es: "PUT",
    en: "PUT",
  },
  "flowSteps.webhook.methodPATCH": {
    es: "PATCH",
    en: "PATCH",
  },
  "flowSteps.webhook.methodDELETE": {
    es: "DELETE",
    en: "DELETE",
  },
} satisfies TextTable;
