// PNG encoding of the compositor's finished picture. Inside the application the pixels go to the
// core as the body of a facility call (bytes, never text) and the core's parallel encoder
// answers the data URL, many times faster at 4K than the web view's own encoder; unit tests and
// plain browsers have no bridge and use the canvas's encoder.
import { bridgeAvailable, shellCallWithBody } from "../../ipc";
import { NO_CONTEXT_ERROR, type Surface } from "../surface";

export const ENCODE_PNG_OP = "image.encodePng";

export interface PngRoute {
  bridge(): boolean;
  call(op: string, args: Record<string, unknown>, body: Uint8ClampedArray): Promise<unknown>;
  canvas(surface: Surface): Promise<string>;
}

function blobToDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("PNG encoding failed"));
    reader.readAsDataURL(blob);
  });
}

export async function canvasPng(surface: Surface): Promise<string> {
  const canvas = surface.canvas;
  if ("toDataURL" in canvas) return canvas.toDataURL("image/png");
  return blobToDataUrl(await canvas.convertToBlob({ type: "image/png" }));
}

const appRoute: PngRoute = { bridge: bridgeAvailable, call: shellCallWithBody, canvas: canvasPng };

// A failure of the core's encoder is the save's failure: the picture is never handed on
// half-made or by another way, and the error text is the core's.
export async function encodeSurfacePng(surface: Surface, route: PngRoute = appRoute): Promise<string> {
  if (!route.bridge()) return route.canvas(surface);
  const ctx = surface.ctx;
  if (!ctx) throw new Error(NO_CONTEXT_ERROR);
  const { width, height } = surface.canvas;
  const pixels = ctx.getImageData(0, 0, width, height).data;
  const url = await route.call(ENCODE_PNG_OP, { width, height }, pixels);
  if (typeof url !== "string" || !url.startsWith("data:image/png;base64,")) {
    throw new Error("image.encodePng: respuesta inválida");
  }
  return url;
}
