// Texts of the lan area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const lanTexts = {
  "lan.deviceNameLabel": {
    es: "Nombre de este equipo",
    en: "This device's name",
  },
  "lan.hint": {
    es: "Mientras estés en este tab, tu equipo es visible en la red local y puede recibir imágenes. Al salir, el puerto se cierra.",
    en: "While you're on this tab, your device is visible on the local network and can receive images. Leaving closes the port.",
  },
  "lan.peersTitle": {
    es: "Equipos en la red",
    en: "Devices on the network",
  },
  "lan.scanning": {
    es: "Buscando equipos…",
    en: "Scanning for devices…",
  },
  "lan.startFailed": {
    es: "No se pudo entrar al modo compartir. Si tenés otra versión de la app abierta (dev y productiva, por ejemplo), las dos usan el mismo puerto: cerrá una y volvé a entrar al tab.",
    en: "Could not enter sharing mode. If another version of the app is open (dev and production, for example), both use the same port: close one and re-open this tab.",
  },
  "lan.noPeers": {
    es: "No hay ningún equipo todavía. Abrí este tab en la otra máquina.",
    en: "No devices yet. Open this tab on the other machine.",
  },
  "lan.send": {
    es: "Enviar captura",
    en: "Send capture",
  },
  "lan.sending": {
    es: "Enviando…",
    en: "Sending…",
  },
  "lan.sent": {
    es: "Enviado ✓",
    en: "Sent ✓",
  },
  "lan.noCapture": {
    es: "Capturá algo primero para poder enviarlo.",
    en: "Capture something first to send it.",
  },
  "lan.accept": {
    es: "Aceptar",
    en: "Accept",
  },
  "lan.reject": {
    es: "Rechazar",
    en: "Reject",
  },
  "lan.incomingQueued": {
    es: "· {n} más en espera",
    en: "· {n} more waiting",
  },
  "lan.queueFull": {
    es: "No pude recibir otra imagen de {from}: hay demasiadas esperando tu respuesta.",
    en: "Couldn't take another image from {from}: too many are waiting for your answer.",
  },
  "lan.rejectedNotImage": {
    es: "Se rechazó un envío de {from}: no era una imagen.",
    en: "Rejected a transfer from {from}: it wasn't an image.",
  },
  "lan.errBusy": {
    es: "Se rechazó un envío de {from}: hay demasiadas transferencias o imágenes esperando.",
    en: "Rejected a transfer from {from}: too many transfers or images are waiting.",
  },
  "lan.errLate": {
    es: "Se perdió un envío de {from}: tardó demasiado en llegar.",
    en: "Lost a transfer from {from}: it took too long to arrive.",
  },
  "lan.errFailed": {
    es: "No se pudo recibir un envío de {from}.",
    en: "Couldn't receive a transfer from {from}.",
  },
  "lan.fromKnown": {
    es: "{from} ({host}) te quiere enviar una imagen ({size})",
    en: "{from} ({host}) wants to send you an image ({size})",
  },
  "lan.fromUnknown": {
    es: "{from} ({host}, equipo no anunciado) te quiere enviar una imagen ({size})",
    en: "{from} ({host}, device not announced) wants to send you an image ({size})",
  },
} satisfies TextTable;
