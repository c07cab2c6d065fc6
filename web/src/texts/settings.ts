// Texts of the settings area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const settingsTexts = {
  "settings.title": {
    es: "Preferencias",
    en: "Preferences",
  },
  "settings.closeAriaLabel": {
    es: "Cerrar",
    en: "Close",
  },
  "settings.tabGeneral": {
    es: "General",
    en: "General",
  },
  "settings.tabAi": {
    es: "IA / OCR",
    en: "AI / OCR",
  },
  "settings.tabCapture": {
    es: "Captura",
    en: "Capture",
  },
  "settings.tabSave": {
    es: "Guardado",
    en: "Save",
  },
  "settings.tabWebhook": {
    es: "Webhook",
    en: "Webhook",
  },
  "settings.tabExtras": {
    es: "Extras",
    en: "Extras",
  },
  "settings.languageTitle": {
    es: "Idioma",
    en: "Language",
  },
  "settings.themeTitle": {
    es: "Tema",
    en: "Theme",
  },
  "settings.themeSystem": {
    es: "Como el sistema",
    en: "Match system",
  },
  "settings.themeDark": {
    es: "Oscuro",
    en: "Dark",
  },
  "settings.themeLight": {
    es: "Claro",
    en: "Light",
  },
  "settings.languageLabel": {
    es: "Idioma de la interfaz",
    en: "Interface language",
  },
  "settings.languageAuto": {
    es: "Automático (idioma del sistema)",
    en: "Automatic (system language)",
  },
  "settings.languageAutoHint": {
    es: "En automático se usa el idioma del sistema: español si está en español, inglés si no.",
    en: "Automatic uses the system language: Spanish when it is Spanish, English otherwise.",
  },
  "settings.startupTitle": {
    es: "Inicio",
    en: "Startup",
  },
  "settings.autostartLabel": {
    es: "Iniciar al encender el equipo",
    en: "Launch at startup",
  },
  "settings.autostartHint": {
    es: "Arranca minimizada en la bandeja al iniciar sesión, así los atajos andan desde el principio.",
    en: "Starts hidden in the tray when you log in, so the shortcuts work right away.",
  },
  "settings.updatesTitle": {
    es: "Actualizaciones",
    en: "Updates",
  },
  "settings.autoUpdateLabel": {
    es: "Actualizar automáticamente",
    en: "Update automatically",
  },
  "settings.autoUpdateHint": {
    es: "Instala las actualizaciones sola cuando la ventana está cerrada y no hay nada sin guardar. Nunca descarga en una {metered}.",
    en: "Installs updates by itself while the window is closed and nothing is unsaved. It never downloads on {metered}.",
  },
  "settings.meteredWin": {
    es: "red marcada como de uso medido",
    en: "a network set as metered",
  },
  "settings.nativeOcrTitle": {
    es: "OCR nativo del sistema",
    en: "Native system OCR",
  },
  "settings.nativeOcrUseBefore": {
    es: "Usar ",
    en: "Use ",
  },
  "settings.nativeOcrUseAfter": {
    es: " para extraer texto",
    en: " to extract text",
  },
  "settings.saveFailed": {
    es: "No se pudo guardar la preferencia. Lo que ves acá puede no estar en disco:",
    en: "Could not save the preference. What you see here may not be on disk:",
  },
  "settings.nativeOcrHint": {
    es: "Sin internet y sin IA: reconoce el texto en el propio equipo. Si lo apagás, la pestaña Texto usa solo Ollama.",
    en: "Offline and without AI: recognises text on this device. If you turn it off, the Text tab uses Ollama only.",
  },
  "settings.nativeOcrNotFound": {
    es: "No se detectó Tesseract en este equipo (instalá tesseract-ocr con los idiomas eng y spa). Podés usar Ollama abajo.",
    en: "Tesseract was not detected on this device (install tesseract-ocr with the eng and spa languages). You can use Ollama below.",
  },
  "settings.ollamaTitle": {
    es: "Ollama",
    en: "Ollama",
  },
  "settings.ollamaRefreshing": {
    es: "Buscando…",
    en: "Checking…",
  },
  "settings.ollamaRefresh": {
    es: "Refrescar",
    en: "Refresh",
  },
  "settings.ollamaHostLabel": {
    es: "Host",
    en: "Host",
  },
  "settings.ollamaHostHintBefore": {
    es: "Por defecto ",
    en: "Default is ",
  },
  "settings.ollamaHostHintAfter": {
    es: ". Apuntá a otra máquina (p. ej. ",
    en: ". Point to another machine (e.g. ",
  },
  "settings.ollamaHostHintEnd": {
    es: ") para usar un Ollama remoto más potente.",
    en: ") to use a more powerful remote Ollama.",
  },
  "settings.ollamaRunning": {
    es: "Corriendo · {n} modelo(s)",
    en: "Running · {n} model(s)",
  },
  "settings.ollamaNotDetected": {
    es: "No detectado en {host}",
    en: "Not detected at {host}",
  },
  "settings.ollamaErrorDetail": {
    es: "Detalle: {error}",
    en: "Details: {error}",
  },
  "settings.ollamaStartHintBefore": {
    es: "Iniciá Ollama (",
    en: "Start Ollama (",
  },
  "settings.ollamaStartHintMiddle": {
    es: ") y descargá un modelo de visión, p. ej. ",
    en: ") and download a vision model, e.g. ",
  },
  "settings.ollamaStartHintEnd": {
    es: ".",
    en: ".",
  },
  "settings.ollamaModelPickHint": {
    es: "Modelo para describir imágenes (✨ = probablemente soporta visión):",
    en: "Model for describing images (✨ = likely supports vision):",
  },
  "settings.ollamaVisionTitle": {
    es: "Visión",
    en: "Vision",
  },
  "settings.promptTitle": {
    es: "Prompt por defecto",
    en: "Default prompt",
  },
  "settings.promptHint": {
    es: "Es lo que se le pide al modelo al analizar una captura. Lo podés cambiar en cada captura.",
    en: "What the model is asked when it analyzes a capture. You can change it for each capture.",
  },
  "settings.captureTitle": {
    es: "Modo de captura",
    en: "Capture mode",
  },
  "settings.hideOnCaptureLabel": {
    es: "Ocultar la app al capturar",
    en: "Hide the app while capturing",
  },
  "settings.hideOnCaptureHint": {
    es: "La ventana se esconde mientras sacás la captura y vuelve al terminar.",
    en: "The window hides while the capture is taken and comes back when it is done.",
  },
  "settings.captureClassicLabel": {
    es: "Usar modo clásico",
    en: "Use classic mode",
  },
  "settings.captureClassicHintBefore": {
    es: "Usa la selección propia de la app en lugar del portal de captura del sistema; no depende de",
    en: "Uses the app’s own selection instead of the system’s screenshot portal; it doesn’t depend on",
  },
  "settings.captureClassicHintAfter": {
    es: " ni de servicios del escritorio: captura con ",
    en: " or desktop services: it grabs with ",
  },
  "settings.captureClassicHintEnd": {
    es: ". Activalo si la captura del sistema falla o no está disponible.",
    en: ". Turn it on if the system capture fails or isn’t available.",
  },
  "settings.saveTitle": {
    es: "Guardado",
    en: "Save",
  },
  "settings.saveFolderLabel": {
    es: "Carpeta por defecto",
    en: "Default folder",
  },
  "settings.saveFolderDefault": {
    es: "  (por defecto)",
    en: "  (default)",
  },
  "settings.saveFolderPick": {
    es: "Elegir…",
    en: "Choose…",
  },
  "settings.autoSaveLabel": {
    es: "Autoguardar cada captura en esa carpeta",
    en: "Auto-save each capture to that folder",
  },
  "settings.autoSaveHint": {
    es: "Cada captura nueva se guarda sola como PNG, sin tener que tocar Guardar.",
    en: "Every new capture is saved as PNG by itself, without pressing Save.",
  },
  "settings.nameWithSourceLabel": {
    es: "Usar la app de origen en el nombre del archivo",
    en: "Use the source app in the file name",
  },
  "settings.nameWithSourceHint": {
    es: "Por ejemplo «firefox_20260610-153000.png» en vez de «captura_20260610-153000.png».",
    en: "For example “firefox_20260610-153000.png” instead of “capture_20260610-153000.png”.",
  },
  "settings.recoverUnsavedLabel": {
    es: "Recuperar capturas sin guardar si la app se cierra",
    en: "Recover unsaved captures if the app closes",
  },
  "settings.recoverUnsavedHint": {
    es: "(guarda una copia interna mientras trabajás y la reabre al volver: sirve si la cierra un update, un error o un corte de luz; apagarla borra esa copia)",
    en: "(keeps an internal copy while you work and reopens it next time: covers an update, a crash or a power cut; turning it off deletes that copy)",
  },
  "settings.copyOnCaptureLabel": {
    es: "Copiar al portapapeles al capturar",
    en: "Copy to clipboard on capture",
  },
  "settings.copyOnCaptureHint": {
    es: "Cada captura nueva queda en el portapapeles, lista para pegar.",
    en: "Every new capture lands on the clipboard, ready to paste.",
  },
  "settings.backupTitle": {
    es: "Backup a la nube",
    en: "Cloud backup",
  },
  "settings.backupHint": {
    es: "Elegí una carpeta sincronizada (Nextcloud, Dropbox, Google Drive…) y cada archivo guardado tiene una segunda copia ahí.",
    en: "Pick a synced folder (Nextcloud, Dropbox, Google Drive…) and every saved file gets a second copy there.",
  },
  "settings.backupFolderLabel": {
    es: "Carpeta de backup",
    en: "Backup folder",
  },
  "settings.backupFolderNone": {
    es: "(ninguna — función desactivada)",
    en: "(none — feature off)",
  },
  "settings.backupClear": {
    es: "Quitar",
    en: "Clear",
  },
  "settings.backupOnSaveLabel": {
    es: "Backup automático al guardar",
    en: "Auto-backup on save",
  },
  "settings.backupOnSaveHint": {
    es: "Copia cada archivo a la carpeta de backup justo después de guardarlo.",
    en: "Copies each file to the backup folder right after it is saved.",
  },
  "settings.webhookTitle": {
    es: "Webhook",
    en: "Webhook",
  },
  "settings.webhookIntroBefore": {
    es: "El botón Enviar manda un ",
    en: "The Send button makes a ",
  },
  "settings.webhookIntroMiddle": {
    es: " a esta URL con el JSON",
    en: " request to this URL with the JSON",
  },
  "settings.webhookIntroImageNote": {
    es: " es la imagen en base64 con sus anotaciones).",
    en: " is the image as base64 with its annotations).",
  },
  "settings.webhookUrlLabel": {
    es: "URL",
    en: "URL",
  },
  "settings.webhookUrlPlaceholder": {
    es: "https://ejemplo.com/webhook",
    en: "https://example.com/webhook",
  },
  "settings.webhookAuthLabel": {
    es: "Cabecera de autenticación (opcional)",
    en: "Authentication header (optional)",
  },
  "settings.webhookIncludeImageLabel": {
    es: "Incluir la imagen (PNG con anotaciones)",
    en: "Include the image (PNG with annotations)",
  },
  "settings.webhookIncludeOcrLabel": {
    es: "Incluir el texto de OCR",
    en: "Include the OCR text",
  },
  "settings.webhookIncludeOcrHint": {
    es: "Manda el último texto reconocido de la captura, si hay uno.",
    en: "Sends the capture’s last recognised text, when there is one.",
  },
  "settings.extrasTitle": {
    es: "Funciones extra",
    en: "Extra features",
  },
  "settings.experimentalTitle": {
    es: "Funciones experimentales",
    en: "Experimental features",
  },
  "settings.experimentalHint": {
    es: "Pueden cambiar o fallar: probalas y contanos cómo te va.",
    en: "They may change or fail: try them and tell us how it goes.",
  },
  "settings.flowsLabel": {
    es: "Flujos",
    en: "Flows",
  },
  "settings.flowsHint": {
    es: "Cadenas de pasos que corren sobre cada captura: OCR, IA, webhook, portapapeles, archivos.",
    en: "Chains of steps that run on each capture: OCR, AI, webhook, clipboard, files.",
  },
  "settings.lienzoLabel": {
    es: "Lienzo",
    en: "Canvas",
  },
  "settings.lienzoHint": {
    es: "Armá un collage o un carrusel con varias capturas y exportalo como imagen o PDF.",
    en: "Build a collage or a carousel from several captures and export it as an image or PDF.",
  },
  "settings.lanShareLabel": {
    es: "Enviar por red local (beta)",
    en: "Send over local network (beta)",
  },
  "settings.lanShareHint": {
    es: "Mandá capturas a otro equipo con la app abierta en tu red local, sin pasar por internet.",
    en: "Send captures to another device running the app on your local network, without going through the internet.",
  },
  "settings.agentLabel": {
    es: "Agente (MCP)",
    en: "Agent (MCP)",
  },
  "settings.agentHint": {
    es: "Corre un servidor MCP local (solo 127.0.0.1, con token) para que un agente como Claude Code cree y ejecute flujos y dispare capturas. Apagado por defecto; con el toggle apagado el servidor ni arranca. Requiere la app abierta.",
    en: "Runs a local MCP server (127.0.0.1 only, token-protected) so an agent like Claude Code can create and run flows and take captures. Off by default; with the toggle off the server doesn't even start. Requires the app to be open.",
  },
  "settings.agentRunning": {
    es: "Servidor activo",
    en: "Server running",
  },
  "settings.agentStartFailed": {
    es: "No se pudo arrancar el servidor del agente (MCP):",
    en: "Could not start the agent (MCP) server:",
  },
  "settings.agentPortBusyHint": {
    es: "Si el puerto está ocupado, casi siempre es la otra versión de la app (dev o productiva) corriendo con el agente prendido. Cerrala y volvé a activar el toggle.",
    en: "A busy port almost always means the other build of the app (dev or production) is running with the agent enabled. Quit it and toggle this back on.",
  },
  "settings.agentStopped": {
    es: "Servidor detenido",
    en: "Server stopped",
  },
  "settings.agentConnectTitle": {
    es: "Conectar un cliente (con tu token):",
    en: "Connect a client (with your token):",
  },
  "settings.agentClient.claude-code": {
    es: "Claude Code (terminal)",
    en: "Claude Code (terminal)",
  },
  "settings.agentClient.claude-desktop": {
    es: "Claude Desktop",
    en: "Claude Desktop",
  },
  "settings.agentClient.cursor": {
    es: "Cursor",
    en: "Cursor",
  },
  "settings.agentClient.vscode": {
    es: "VS Code",
    en: "VS Code",
  },
  "settings.agentClientHint.claude-code": {
    es: "Pegalo en una terminal. Queda para tu usuario (--scope user), en todos tus proyectos.",
    en: "Paste it in a terminal. It's added for your user (--scope user), across all your projects.",
  },
  "settings.agentClientHint.claude-desktop": {
    es: "Claude Desktop solo habla stdio: se conecta con el puente mcp-remote (requiere Node/npx). Pegalo en claude_desktop_config.json (Configuración → Desarrollador → Editar config) y reiniciá Claude Desktop.",
    en: "Claude Desktop only speaks stdio, so it connects through the mcp-remote bridge (needs Node/npx). Paste it into claude_desktop_config.json (Settings → Developer → Edit Config) and restart Claude Desktop.",
  },
  "settings.agentClientHint.cursor": {
    es: "Pegalo en ~/.cursor/mcp.json (o .cursor/mcp.json del proyecto).",
    en: "Paste it into ~/.cursor/mcp.json (or the project's .cursor/mcp.json).",
  },
  "settings.agentClientHint.vscode": {
    es: "Pegalo en .vscode/mcp.json (o «MCP: Open User Configuration»). VS Code usa la clave «servers».",
    en: "Paste it into .vscode/mcp.json (or “MCP: Open User Configuration”). VS Code uses the “servers” key.",
  },
  "settings.agentReconnectHint": {
    es: "Si abrís la app después que el cliente, reconectá el servidor desde el cliente (o reinicialo): el server solo existe mientras la app está abierta.",
    en: "If you open the app after the client, reconnect the server from the client (or restart it): the server only exists while the app is open.",
  },
  "settings.agentRegen": {
    es: "Regenerar token",
    en: "Regenerate token",
  },
  "settings.agentCopy": {
    es: "Copiar",
    en: "Copy",
  },
} satisfies TextTable;
