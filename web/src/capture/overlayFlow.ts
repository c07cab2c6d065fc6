// What the overlay page answers the core when the mouse button is released.
import { deviceRatio, isTooSmall, toPhysical, type CssRect } from "./overlayGeometry";

type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export interface Release {
  id: number;
  coords: boolean;
  frozen: string | null;
  selection: CssRect | null;
  // Physical pixels of the frozen screen per CSS pixel of the page (frozenRatio).
  ratio: number | undefined;
  // The monitor's scale as the core gave it with the session: what the result carries.
  scale: number | undefined;
}

// Every release ends in finish_region, finish_region_coords or cancel_region.
export async function answerRelease(invoke: Invoke, r: Release): Promise<void> {
  if (!r.frozen || isTooSmall(r.selection)) {
    await invoke("cancel_region").catch(() => {});
    return;
  }
  const k = deviceRatio(r.ratio);
  const p = toPhysical(r.selection!, k);
  try {
    if (r.coords) {
      await invoke("finish_region_coords", { id: r.id, x: p.x, y: p.y, w: p.w, h: p.h });
    } else {
      const cropped = await invoke<string>("crop_image", { dataUrl: r.frozen, x: p.x, y: p.y, width: p.w, height: p.h });
      await invoke("finish_region", { dataUrl: cropped, scale: deviceRatio(r.scale) });
    }
  } catch (e) {
    console.error("Error recortando la región:", e);
    await invoke("cancel_region").catch(() => {});
  }
}

// A selection the core hands to a ready overlay page.
export interface OverlaySession {
  session: number;
  coords: boolean;
  scale?: number; // the monitor's scale
}

export interface OpenDeps<P = unknown> {
  invoke: Invoke;
  // The newest session this page has heard of: an older one stops where it is.
  latest(): number;
  // The frozen screen decoded, so its first paint shows it whole.
  decode(url: string): Promise<P>;
  // The page shows the frozen screen (committed at once); `picture` is what decode() made, or
  // null when decoding failed (the page then shows the data URL as it can).
  show(frozen: string, picture: P | null, s: OverlaySession): void;
  // Resolves once a frame with what show() put up has been painted.
  afterPaint(): Promise<void>;
  // Tells the core the page is painted: its window goes onto the monitor.
  painted(session: number): Promise<unknown>;
}

// Fetches this monitor's frozen screen, shows it, and says when it is painted. Without a frozen
// screen the whole selection is cancelled. Answers whether the page shows the session.
export async function openSession<P>(d: OpenDeps<P>, id: number, s: OverlaySession): Promise<boolean> {
  const url = await d.invoke<string | null>("get_pending_capture", { id: String(id) }).catch(() => null);
  if (d.latest() !== s.session) return false;
  if (typeof url !== "string") {
    await d.invoke("cancel_region").catch(() => {});
    return false;
  }
  const picture = await d.decode(url).catch(() => null);
  if (d.latest() !== s.session) return false;
  d.show(url, picture, s);
  await d.afterPaint();
  if (d.latest() !== s.session) return false;
  await d.painted(s.session).catch(() => {});
  return true;
}
