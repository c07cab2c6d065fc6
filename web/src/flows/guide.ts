// The flows guide, one Markdown document per language with the same sections, rendered once per
// language; and the slug that links inside it point to.
import { marked } from "marked";

const SCRIPT_ES = `const DOC_ID = "PEGÁ_ACÁ_EL_ID_DEL_DOCUMENTO";

function doPost(e) {
  const data = JSON.parse(e.postData.contents);
  const b64 = String(data.image_base64 || "");
  const bytes = Utilities.base64Decode(b64.substring(b64.lastIndexOf(",") + 1));
  const blob = Utilities.newBlob(bytes, "image/png", "captura-" + data.timestamp + ".png");
  const body = DocumentApp.openById(DOC_ID).getBody();
  body.appendParagraph(String(data.timestamp)).setHeading(DocumentApp.ParagraphHeading.HEADING3);
  const img = body.appendImage(blob);
  if (img.getWidth() > 480) {
    img.setHeight(Math.round(img.getHeight() * 480 / img.getWidth()));
    img.setWidth(480);
  }
  if (data.texto) body.appendParagraph(String(data.texto));
  body.appendHorizontalRule();
  return ContentService.createTextOutput(JSON.stringify({ ok: true }))
    .setMimeType(ContentService.MimeType.JSON);
}`;

const SCRIPT_EN = SCRIPT_ES.replace("PEGÁ_ACÁ_EL_ID_DEL_DOCUMENTO", "PASTE_THE_DOCUMENT_ID_HERE").replace('"captura-"', '"capture-"');

const GUIDE_ES = `# Guía de Flujos — Corvalinth Screen Capture

> Esta es la guía de uso. El diseño técnico del módulo está en FLOWS.md.

Los flujos son automatizaciones que corren sobre tus capturas: extraer el texto, describirla con IA, guardarla, mandarla a un webhook, o varias de estas cosas encadenadas.

## Activarlos

En Preferencias, pestaña Extras, prendé **Flujos**. Al cerrar las preferencias aparece el botón ⚡ **Mis Flujos** en la barra de arriba.

## Tu primer flujo en 30 segundos

Abrí **Mis Flujos** y elegí una de las seis recetas:

- **OCR al portapapeles**: extrae el texto de la captura y lo deja listo para pegar.
- **OCR a archivo de texto**: cada captura deja su texto en un .txt en la carpeta de guardado.
- **Describir y copiar (IA)**: un modelo de visión describe la imagen y la descripción queda en el portapapeles.
- **Captura a webhook**: manda la imagen (multipart) y el texto a tu endpoint.
- **Captura a Google Doc**: agrega cada captura a un documento; necesita una configuración única de unos cinco minutos ([ver la receta](#receta-captura-a-google-doc-apps-script)).
- **Log de capturas (OCR)**: cada captura anexa fecha y texto a un único .md.

La receta se abre en el editor ya armada: **Guardar** y listo. Sacá una captura y corré el flujo desde su botón en la barra de Flujos rápidos del panel lateral.

## Conceptos

### El disparo

- **Manual**: el flujo es un botón que corre sobre la captura activa (con tus marcas).
- **Automático**: corre solo en cada captura nueva, sobre la imagen cruda, sin anotaciones.
- La casilla global **Flujos automáticos** del panel los pausa a todos sin borrar nada.

### Los pasos

| Paso | Qué hace |
|---|---|
| Extraer texto (OCR) | Transcribe el texto de la captura con el motor del sistema. |
| Analizar con IA (Ollama) | Manda la imagen a un modelo de visión con tu prompt. |
| Enviar a webhook | Manda POST, PUT y otros métodos como JSON o multipart (la imagen como archivo adjunto), con cabeceras de autenticación. |
| Copiar al portapapeles | Copia texto; si el contenido es solo la variable de la imagen, copia la imagen. |
| Mostrar mensaje | Muestra un aviso dentro de la app que se cierra solo. |
| Abrir URL | Abre una dirección http(s) en el navegador. |
| Guardar en disco | Escribe texto o la imagen en un archivo. |
| Anexar a archivo | Agrega al final de un archivo de texto, con un separador configurable entre entradas; lo crea si no existe. |

### Las variables

- \`{{trigger.image_base64}}\`: la imagen de la captura.
- \`{{trigger.timestamp}}\`: fecha y hora (AAAAMMDD-HHMMSS); ideal para nombres de archivo, como \`resumen_{{trigger.timestamp}}.txt\`.
- \`{{trigger.capture_id}}\`: el id de la captura.
- \`{{nombre_del_paso.output}}\`: la salida de un paso anterior.

El nombre de cada paso es también su variable: si renombrás un paso, las referencias se actualizan en todo el flujo.

### Probar

Cada paso tiene **Ejecutar hasta acá**, que corre de verdad los pasos desde el primero sobre la captura activa y muestra cada resultado. Si en ese tramo hay un paso que manda un webhook, manda la imagen a un Ollama de otra máquina, copia al portapapeles, escribe un archivo o abre una URL, primero te pide confirmación.

### Compartir

**Exportar** copia el flujo como JSON con los tokens y secretos sanitizados. **Importar JSON…** acepta flujos compartidos; un flujo importado con tokens por completar queda inactivo hasta que los completes.

## Receta: Captura a Google Doc (Apps Script)

Cada captura se agrega a un Google Doc con fecha y hora, la imagen y el texto reconocido, a través de una aplicación web de Apps Script tuya: la app no necesita ningún permiso de Google.

1. Creá (o elegí) el documento y copiá su ID de la dirección: lo que va entre \`/d/\` y \`/edit\`.
2. Creá un proyecto nuevo de Apps Script y pegá este script, con el ID en la primera línea:

\`\`\`javascript
${SCRIPT_ES}
\`\`\`

3. Implementalo como aplicación web: que se ejecute como vos y que pueda acceder cualquier persona.
4. Copiá la dirección de la aplicación web.
5. Pegala en el campo URL del paso webhook de la receta y guardá.

Notas:

- Tratá la dirección del script como un secreto: cualquiera que la tenga puede agregar al documento. Si se filtra, archivá la implementación y creá una nueva (cambia la dirección).
- Después de cambiar el script, implementá una versión nueva (la dirección se mantiene).
- El paso manda \`image_base64\`, \`timestamp\` y \`texto\` como JSON; el motor escapa comillas y saltos de línea.
- Una captura sin texto se corta en el paso OCR y no llega al documento: si solo te importan las imágenes, quitá el paso OCR y el miembro \`texto\`.
- Cambiá el disparo a automático para mandar cada captura.

## Límites conocidos (beta)

- La salida de un paso es texto plano: la respuesta JSON de un webhook pasa entera; todavía no se puede extraer un solo miembro.
- Las variables dentro de un body JSON se insertan escapadas como texto: van entre comillas, y todavía no se puede incrustar JSON crudo de otro paso.
- Cancelar un flujo en marcha abandona el paso actual, pero un pedido ya enviado (Ollama o webhook) puede seguir hasta su tiempo límite.

## ¿Dónde viven mis flujos?

En \`flows.json\`, junto a la configuración de la app, en la carpeta de datos del usuario: \`~/.local/share/com.corvalinth.screencapture/\` (o \`$XDG_DATA_HOME/com.corvalinth.screencapture/\` si esa variable está definida). Los tokens y secretos quedan cifrados en ese archivo.
`;

const GUIDE_EN = `# Flows Guide — Corvalinth Screen Capture

> This is the user guide. The module's technical design is in FLOWS.md.

Flows are automations that run on your captures: extract the text, describe it with AI, save it, send it to a webhook, or several of these chained.

## Turning them on

In Preferences, Extras tab, switch on **Flows**. After closing the preferences the ⚡ **My Flows** button is shown in the top bar.

## Your first flow in 30 seconds

Open **My Flows** and pick one of the six recipes:

- **OCR to clipboard**: extracts the capture's text, ready to paste.
- **OCR to text file**: each capture leaves its text in a .txt in the save folder.
- **Describe and copy (AI)**: a vision model describes the image and the description lands on the clipboard.
- **Capture to webhook**: sends the image (multipart) and the text to your endpoint.
- **Capture to Google Doc**: appends each capture to a document; needs a one-time setup of about five minutes ([see the recipe](#recipe-capture-to-google-doc-apps-script)).
- **Capture log (OCR)**: each capture appends date and text to a single .md.

The recipe opens in the editor ready-made: **Save** finishes it. Take a capture and run the flow from its button in the side panel's Quick flows bar.

## Concepts

### The trigger

- **Manual**: the flow is a button that runs on the active capture (with your marks).
- **Automatic**: it runs by itself on every new capture, on the raw image without annotations.
- The global **Automatic flows** switch in the panel pauses them all without deleting anything.

### The steps

| Step | What it does |
|---|---|
| Extract text (OCR) | Transcribes the capture's text with the system's engine. |
| Analyze with AI (Ollama) | Sends the image to a vision model with your prompt. |
| Send to webhook | Sends POST, PUT and other methods as JSON or multipart (the image as an attached file), with authentication headers. |
| Copy to clipboard | Copies text; when the content is only the image variable, copies the image. |
| Show message | Shows a notice inside the app that closes by itself. |
| Open URL | Opens an http(s) address in the browser. |
| Save to disk | Writes text or the image to a file. |
| Append to file | Appends to a text file, with a configurable separator between entries; creates the file when missing. |

### The variables

- \`{{trigger.image_base64}}\`: the capture image.
- \`{{trigger.timestamp}}\`: date and time (YYYYMMDD-HHMMSS); good for file names, as in \`summary_{{trigger.timestamp}}.txt\`.
- \`{{trigger.capture_id}}\`: the capture's id.
- \`{{step_name.output}}\`: the output of an earlier step.

Each step's name is also its variable: renaming a step updates the references everywhere in the flow.

### Testing

Every step has **Run up to here**, which really runs the steps from the first one on the active capture and shows each result. When that stretch sends a webhook, sends the image to an Ollama on another machine, copies to the clipboard, writes a file or opens a URL, it asks for confirmation first.

### Sharing

**Export** copies a flow as JSON with tokens and secrets sanitised. **Import JSON…** accepts shared flows; an imported flow with pending tokens stays inactive until they are filled in.

## Recipe: Capture to Google Doc (Apps Script)

Each capture is appended to a Google Doc with date and time, the image and the recognised text, through a Google Apps Script web app of your own, so the application itself needs no Google permission.

1. Create (or pick) the document and copy its ID from its address: the part between \`/d/\` and \`/edit\`.
2. Create a new Apps Script project and paste this script, with the ID in its first line:

\`\`\`javascript
${SCRIPT_EN}
\`\`\`

3. Deploy it as a web app that runs as you and that anyone can reach.
4. Copy the web app's address.
5. Paste it into the URL field of the recipe's webhook step and save.

Notes:

- Treat the script's address as a secret: anyone with it can add to the document. If it leaks, archive the deployment and create a new one (the address changes).
- After changing the script, deploy a new version (the address stays).
- The step sends \`image_base64\`, \`timestamp\` and \`texto\` as JSON; the engine escapes quotes and line breaks.
- A capture without text stops at the OCR step and does not reach the document: when only images matter, remove the OCR step and the \`texto\` member.
- Switch the trigger to automatic to send every capture.

## Known limits (beta)

- A step's output is plain text: a webhook's JSON answer is passed on whole; a single member cannot be extracted yet.
- Variables in a JSON body are inserted escaped as text: they belong between quotes, and raw JSON from another step cannot be embedded yet.
- Cancelling a running flow abandons the current step, but a request already sent (Ollama or webhook) may go on until its time limit.

## Where do my flows live?

In \`flows.json\`, next to the application's configuration, in the per-user data folder: \`~/.local/share/com.corvalinth.screencapture/\` (or \`$XDG_DATA_HOME/com.corvalinth.screencapture/\` when that variable is set). Tokens and secrets are kept encrypted in that file.
`;

export function guideMarkdown(lang: string): string {
  return lang === "es" ? GUIDE_ES : GUIDE_EN;
}

const rendered = new Map<string, string>();

// The guide is the program's own text, never outside input, so its HTML is used as rendered.
export function guideHtml(lang: string): string {
  const key = lang === "es" ? "es" : "en";
  let html = rendered.get(key);
  if (html === undefined) {
    html = marked.parse(guideMarkdown(key), { async: false }) as string;
    rendered.set(key, html);
  }
  return html;
}

export function headingSlug(text: string): string {
  return text
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9\s-]/g, "")
    .trim()
    .replace(/\s+/g, "-");
}
