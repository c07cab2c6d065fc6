// The pure rules of LAN sharing in the page: the queue of incoming images, the peers heard, the
// texts of the banner and of receiving errors, the name of a sent file and the device-name field.
import type { TextKey, TextValues } from "../shell/i18n";
import { dataUrlSize, formatSize } from "../mainwindow/sizes";

// The size of a data URL's decoded bytes and a byte count as text: one rule for the whole page,
// kept with the status bar's size indicator.
export { dataUrlSize as estimateDataUrlBytes, formatSize as formatByteSize };

export const INCOMING_LIMIT = 4;
export const PEER_SWEEP_MS = 4000;
export const PEER_MAX_AGE_MS = 12000;
export const SENT_SHOWN_MS = 2000;
export const QUEUE_FULL_TOAST_MS = 6000;
export const LAN_ERROR_TOAST_MS = 4000;

// The payload of `lan-incoming`.
export interface LanIncomingEvent {
  from: string;
  host: string;
  knownName: string | null;
  filename: string;
  dataUrl: string;
  size: number;
  reservationId: number;
}

export interface IncomingItem extends LanIncomingEvent {
  id: string;
}

export interface LanErrorEvent {
  host: string;
  kind: string;
  error: string;
}

export interface LanPeerEvent {
  id: string;
  name: string;
  host: string;
  port: number;
}

export interface LanPeer extends LanPeerEvent {
  lastSeen: number;
}

const PNG_DATA_URL = "data:image/png;base64,";

function isReservationId(v: unknown): v is number {
  return typeof v === "number" && Number.isSafeInteger(v) && v >= 0;
}

// Events come from another process: only a complete payload whose image is the PNG data URL the
// receiver made (after its bounded decode) is queued. `reservationId` is answered apart, so even
// a payload refused here can still have its reservation released.
export function parseIncoming(payload: unknown): LanIncomingEvent | null {
  if (typeof payload !== "object" || payload === null) return null;
  const p = payload as Record<string, unknown>;
  const known = p.knownName;
  if (
    typeof p.from !== "string" ||
    typeof p.host !== "string" ||
    !(known === null || known === undefined || typeof known === "string") ||
    typeof p.filename !== "string" ||
    typeof p.dataUrl !== "string" ||
    !p.dataUrl.startsWith(PNG_DATA_URL) ||
    p.dataUrl.length === PNG_DATA_URL.length ||
    typeof p.size !== "number" ||
    !Number.isFinite(p.size) ||
    p.size < 0 ||
    !isReservationId(p.reservationId)
  ) {
    return null;
  }
  return {
    from: p.from,
    host: p.host,
    knownName: typeof known === "string" ? known : null,
    filename: p.filename,
    dataUrl: p.dataUrl,
    size: p.size,
    reservationId: p.reservationId,
  };
}

export function reservationOf(payload: unknown): number | null {
  if (typeof payload !== "object" || payload === null) return null;
  const id = (payload as Record<string, unknown>).reservationId;
  return isReservationId(id) ? id : null;
}

export function enqueueIncoming(
  queue: readonly IncomingItem[],
  item: LanIncomingEvent,
  id: string,
  limit: number = INCOMING_LIMIT,
): { queue: readonly IncomingItem[]; dropped: boolean } {
  if (queue.length >= limit) return { queue, dropped: true };
  return { queue: [...queue, { ...item, id }], dropped: false };
}

export function removeIncoming(queue: readonly IncomingItem[], id: string): readonly IncomingItem[] {
  return queue.filter((q) => q.id !== id);
}

// The banner's line for the first item of the queue.
export function bannerText(
  queue: readonly IncomingItem[],
  t: (key: TextKey, values?: TextValues) => string,
): string {
  const item = queue[0];
  if (!item) return "";
  const values = { from: item.from, host: item.host, size: formatSize(item.size) };
  const head = t(item.knownName === item.from ? "lan.fromKnown" : "lan.fromUnknown", values);
  return queue.length > 1 ? `${head} ${t("lan.incomingQueued", { n: queue.length - 1 })}` : head;
}

export function lanErrorTextKey(kind: unknown): TextKey {
  switch (kind) {
    case "notImage":
      return "lan.rejectedNotImage";
    case "busy":
      return "lan.errBusy";
    case "late":
      return "lan.errLate";
    default:
      return "lan.errFailed";
  }
}

export function parsePeer(payload: unknown): LanPeerEvent | null {
  if (typeof payload !== "object" || payload === null) return null;
  const p = payload as Record<string, unknown>;
  if (typeof p.id !== "string" || p.id === "" || typeof p.name !== "string" || typeof p.host !== "string") return null;
  if (typeof p.port !== "number" || !Number.isInteger(p.port) || p.port < 0 || p.port > 65535) return null;
  return { id: p.id, name: p.name, host: p.host, port: p.port };
}

// Peers keep the order in which their ids were first heard.
export function upsertPeer(
  peers: ReadonlyMap<string, LanPeer>,
  peer: LanPeerEvent,
  now: number,
): ReadonlyMap<string, LanPeer> {
  const next = new Map(peers);
  next.set(peer.id, { ...peer, lastSeen: now });
  return next;
}

// The same map when nobody fell silent, so a sweep that removes nothing renders nothing.
export function sweepPeers(
  peers: ReadonlyMap<string, LanPeer>,
  now: number,
  maxAge: number = PEER_MAX_AGE_MS,
): ReadonlyMap<string, LanPeer> {
  let next: Map<string, LanPeer> | null = null;
  for (const [id, p] of peers) {
    if (now - p.lastSeen > maxAge) {
      next ??= new Map(peers);
      next.delete(id);
    }
  }
  return next ?? peers;
}

// The name a sent capture carries: its saved file's name, else the default prefix and ".png".
export function sendFileName(savedPath: string | undefined | null, prefix: string): string {
  if (savedPath) {
    const name = savedPath.slice(Math.max(savedPath.lastIndexOf("/"), savedPath.lastIndexOf("\\")) + 1);
    if (name !== "") return name;
  }
  return `${prefix}.png`;
}

// Leaving the name field: a new name when the trimmed text is one, else the field goes back.
export function commitDeviceName(input: string, current: string): { name: string | null; field: string } {
  const trimmed = input.trim();
  if (trimmed !== "" && trimmed !== current) return { name: trimmed, field: trimmed };
  return { name: null, field: current };
}

export type SendStatus = "sending" | "sent" | { error: string };
