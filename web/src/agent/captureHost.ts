// How the agent tools reach the main window's capture list: the provider the main window installs
// while its page lives, the id rules the tools share, and the picture an agent is handed.
import { decodedImage, scaledCanvas } from "../editor/surface";

export interface CaptureSummary {
  id: string;
  createdAt: number;
  source?: string;
  annotated: boolean;
  savedPath?: string;
}

export interface CaptureTrigger {
  captureId: string;
  image: string; // the capture composited with its annotations, a PNG data URL
  timestamp: string;
}

export interface CaptureProvider {
  list(): CaptureSummary[];
  latestId(): string | undefined;
  triggerFor(id: string): Promise<CaptureTrigger>;
  take(): Promise<{ captureId: string; width: number; height: number }>;
}

export const NOT_READY = "The app window isn't ready (is Corvalinth Screen Capture running?).";

let provider: CaptureProvider | null = null;

export function setCaptureProvider(p: CaptureProvider | null): void {
  provider = p;
}

function host(): CaptureProvider {
  if (!provider) throw new Error(NOT_READY);
  return provider;
}

export const captureHost = {
  list: () => host().list(),
  latestId: () => host().latestId(),
  triggerFor: (id: string) => host().triggerFor(id),
  take: () => host().take(),
  // The given id when the list has it; without one the newest capture.
  resolveId(id: string | undefined): string {
    const h = host();
    if (id !== undefined) {
      if (h.list().some((c) => c.id === id)) return id;
      throw new Error(`unknown captureId: ${id}. Use the ids from a recent capture, or omit it to use the latest.`);
    }
    const latest = h.latestId();
    if (latest === undefined) throw new Error("no captures yet — call the `capture` tool first, or take a screenshot in the app.");
    return latest;
  },
};

// ---- the picture handed to an agent --------------------------------------------------------------

export const AGENT_IMAGE_MAX_WIDTH = 1568;

export interface AgentImage {
  mimeType: string;
  data: string;
}

export interface ImageEnv {
  load(dataUrl: string): Promise<{ width: number; height: number; source: CanvasImageSource }>;
  // A PNG data URL of the source drawn at the given size, or null without a 2D canvas.
  redraw(source: CanvasImageSource, width: number, height: number): string | null;
}

const webImageEnv: ImageEnv = {
  async load(dataUrl) {
    const img = await decodedImage(dataUrl);
    return { width: img.naturalWidth, height: img.naturalHeight, source: img };
  },
  redraw(source, width, height) {
    return scaledCanvas(source, width, height)?.toDataURL("image/png") ?? null;
  },
};

// Height of an image scaled to the agent width (halves rounded up, at least one pixel).
export function agentImageHeight(width: number, height: number): number {
  return Math.max(1, Math.floor((height * AGENT_IMAGE_MAX_WIDTH) / width + 0.5));
}

const DATA_URL = /^data:([^;,]+);base64,([\s\S]*)$/;

// At most 1568 pixels wide (wider pictures cost an agent many tokens for little); a picture that
// cannot be loaded or redrawn goes as it is. Nothing for a text that is not a Base64 data URL.
export async function toAgentImage(dataUrl: string, env: ImageEnv = webImageEnv): Promise<AgentImage | null> {
  let url = dataUrl;
  try {
    const img = await env.load(dataUrl);
    if (img.width > AGENT_IMAGE_MAX_WIDTH) {
      url = env.redraw(img.source, AGENT_IMAGE_MAX_WIDTH, agentImageHeight(img.width, img.height)) ?? dataUrl;
    }
  } catch {
    url = dataUrl;
  }
  const m = DATA_URL.exec(url);
  return m ? { mimeType: m[1], data: m[2] } : null;
}
