// What the overlay page answers the core when the mouse button is released.
import { deviceRatio, isTooSmall, toPhysical, type CssRect } from "./overlayGeometry";

type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export interface Release {
  id: number;
  coords: boolean;
  frozen: string | null;
  selection: CssRect | null;
  ratio: number | undefined;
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
      await invoke("finish_region", { dataUrl: cropped, scale: k });
    }
  } catch (e) {
    console.error("Error recortando la región:", e);
    await invoke("cancel_region").catch(() => {});
  }
}
