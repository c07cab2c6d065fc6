// The capture actions of the main window: the capture runner (one capture at a time, optional
// countdown, hiding the main window, naming the source application, taking the picture,
// adding it to the list), the window pick, region requests, the listeners of the region
// events, and reading the text of a region.
import type { CaptureKind } from "./captureItem";
import { captureDelaySeconds, type CaptureSettings } from "./captureSettings";
import type { TextKey } from "../shell/i18n";
import type { MonitorInfo } from "../shell/info";
import { errorMessage } from "../shell/status";

export interface CaptureImage {
  image: string;
  scale: number;
}

export interface RegionCoords {
  id: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

// Everything the actions reach outside themselves; `defaultCaptureEnv` wires the real ones.
export interface CaptureEnv {
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  emit(event: string, payload: unknown): Promise<void>;
  listen<T>(event: string, handler: (m: { payload: T }) => void): Promise<() => void>;
  hideWindow(): Promise<unknown>;
  showWindow(): Promise<unknown>;
  focusWindow(): Promise<unknown>;
  showStatus(text: string): void;
  showStatusError(text: string): void;
  setCapturing(on: boolean): void;
  setCaptureAllowed(allowed: boolean): void;
  addCapture(image: string, source: string | undefined, scale: number | undefined, kind: CaptureKind): string;
  settings(): Readonly<CaptureSettings>;
  t(key: TextKey, values?: Record<string, string | number>): string;
  // The side panel's record of a capture's text (loading, text, error).
  patchCaptureOcr(id: string, patch: { loading?: string; text?: string; textError?: string }, sig?: string): void;
  // The signature that ties a recognised text to the image it came from (null: capture gone).
  ocrSignatureOf(id: string): string | null;
  ocrSignatureOfImage(image: string): string;
  textRequested(): void;
}

export type Shot = () => Promise<CaptureImage>;

export interface CapturePlan {
  countdown: number;
  hide: boolean;
}

export function capturePlan(settings: Readonly<CaptureSettings>, withDelay?: boolean): CapturePlan {
  const delay = captureDelaySeconds(settings);
  return {
    countdown: withDelay !== false && Number.isFinite(delay) && delay > 0 ? delay : 0,
    hide: settings.hideOnCapture,
  };
}

export interface PlanSteps<S> {
  countdown(seconds: number): Promise<void>;
  hide(): Promise<boolean>;
  resolveSource(): Promise<string | undefined>;
  shoot(): Promise<S>;
}

export async function runCapturePlan<S>(plan: CapturePlan, steps: PlanSteps<S>): Promise<{ shot: S; source: string | undefined }> {
  if (plan.countdown > 0) await steps.countdown(plan.countdown);
  if (plan.hide) await steps.hide();
  // After hiding, so the main window is no longer the one in front.
  const source = await steps.resolveSource();
  const shot = await steps.shoot();
  return { shot, source };
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

const ignore = () => {};

export async function runCountdown(env: CaptureEnv, seconds: number): Promise<void> {
  await env.invoke("open_countdown", { seconds }).catch(ignore);
  for (let n = seconds; n >= 1; n--) {
    env.showStatus(env.t("app.statusCountdown", { s: n }));
    env.emit("countdown-tick", n).catch(ignore);
    await sleep(1000);
  }
  await env.invoke("close_countdown").catch(ignore);
  await sleep(150);
}

async function frontmostApp(env: CaptureEnv): Promise<string | undefined> {
  try {
    const name = await env.invoke<string | null>("frontmost_app");
    return typeof name === "string" && name !== "" ? name : undefined;
  } catch {
    return undefined;
  }
}

// The one capture in flight of the main window (runner, window pick, the agents' capture).
let inProgress = false;

export function captureInProgress(): boolean {
  return inProgress;
}

export function resetCaptureActionsForTesting(): void {
  inProgress = false;
  pendingRegionSource = undefined;
}

export async function runCapture(env: CaptureEnv, shot: Shot, options: { withDelay?: boolean } = {}): Promise<string | undefined> {
  if (inProgress) return undefined;
  inProgress = true;
  let hidden = false;
  const showAgain = async () => {
    hidden = false;
    await env.showWindow().catch(ignore);
    await env.focusWindow().catch(ignore);
  };
  try {
    env.setCapturing(true);
    env.showStatusError("");
    env.showStatus(env.t("app.statusCapturing"));
    const { shot: image, source } = await runCapturePlan(capturePlan(env.settings(), options.withDelay), {
      countdown: (s) => runCountdown(env, s),
      hide: async () => {
        try {
          await env.hideWindow();
          hidden = true;
          await sleep(250);
        } catch {
          // Hiding failed: capture without waiting.
        }
        return hidden;
      },
      resolveSource: () => frontmostApp(env),
      shoot: shot,
    });
    if (hidden) await showAgain();
    const id = env.addCapture(image.image, source, image.scale, "capture");
    env.showStatus(env.t("app.statusCaptureDone"));
    env
      .invoke<boolean>("screen_capture_allowed")
      .then((allowed) => env.setCaptureAllowed(allowed === true))
      .catch(ignore);
    return id;
  } catch (e) {
    env.showStatusError(errorMessage(e));
    env.showStatus("");
    return undefined;
  } finally {
    if (hidden) await showAgain();
    inProgress = false;
    env.setCapturing(false);
  }
}

export async function pickWindowCapture(env: CaptureEnv): Promise<string | undefined> {
  if (inProgress) return undefined;
  inProgress = true;
  try {
    env.showStatusError("");
    env.setCapturing(true);
    const source = await frontmostApp(env);
    const delay = captureDelaySeconds(env.settings());
    if (delay > 0) await runCountdown(env, delay);
    env.showStatus(env.t("app.statusPickWindow"));
    const shot = await env.invoke<CaptureImage | null>("capture_window");
    if (!shot) {
      env.showStatus("");
      return undefined;
    }
    const id = env.addCapture(shot.image, source, shot.scale, "capture");
    env.showStatus(env.t("app.statusWindowCaptured"));
    return id;
  } catch (e) {
    env.showStatusError(errorMessage(e));
    return undefined;
  } finally {
    inProgress = false;
    env.setCapturing(false);
  }
}

// The application in front when the latest region request started; a newer request replaces it.
let pendingRegionSource: string | undefined;

export async function startRegion(env: CaptureEnv, delayed: boolean, text: boolean): Promise<void> {
  env.showStatusError("");
  // The previous capture's status would outlive a selection that is then cancelled.
  env.showStatus("");
  const legacy = env.settings().regionLegacy;
  try {
    if (delayed) {
      pendingRegionSource = undefined;
      await env.invoke("open_region_overlay", { legacy, coords: true, text: false });
    } else {
      pendingRegionSource = await frontmostApp(env);
      await env.invoke("open_region_overlay", { legacy, coords: false, text });
    }
  } catch (e) {
    env.showStatusError(errorMessage(e));
  }
}

function takeRegionSource(): string | undefined {
  const s = pendingRegionSource;
  pendingRegionSource = undefined;
  return s;
}

export async function readRegionText(env: CaptureEnv, shot: CaptureImage, source: string | undefined): Promise<void> {
  const reading = env.invoke<string>("native_ocr", { dataUrl: shot.image });
  const sig = env.ocrSignatureOfImage(shot.image);
  const id = env.addCapture(shot.image, source, shot.scale, "text");
  env.textRequested();
  env.patchCaptureOcr(id, { loading: "native", text: "", textError: "" });
  env.showStatus(env.t("app.textReading"));
  try {
    const text = String((await reading) ?? "").trim();
    if (text === "") {
      env.patchCaptureOcr(id, { loading: "", textError: env.t("ocr.noTextFound") });
      env.showStatus(env.t("app.textNone"));
      return;
    }
    env.patchCaptureOcr(id, { loading: "", text }, sig);
    const now = env.ocrSignatureOf(id);
    if (now !== null && now !== sig) {
      env.showStatus(env.t("app.textStale"));
      return;
    }
    await env.invoke("copy_text", { text });
    env.showStatus(env.t("app.textCopied", { count: [...text].length }));
  } catch (e) {
    const error = errorMessage(e);
    env.patchCaptureOcr(id, { loading: "", textError: error });
    env.showStatus(env.t("app.textFailed", { error }));
  }
}

// Set up once by the main window's page; answers the way to stop listening.
export async function installRegionListeners(env: CaptureEnv): Promise<() => void> {
  const stops = await Promise.all([
    env.listen<CaptureImage>("region-captured", (m) => {
      const source = takeRegionSource();
      env.addCapture(m.payload.image, source, m.payload.scale, "capture");
      env.showStatus(env.t("app.statusRegionCaptured"));
    }),
    env.listen<CaptureImage>("region-text", (m) => {
      void readRegionText(env, m.payload, takeRegionSource());
    }),
    env.listen<RegionCoords>("region-coords", (m) => {
      const { id, x, y, w, h } = m.payload;
      void runCapture(env, () => env.invoke<CaptureImage>("capture_region_at", { id, x, y, w, h }));
    }),
  ]);
  return () => stops.forEach((s) => s());
}

export type CaptureActionName = "screen" | "screenDelayed" | "region" | "regionDelayed" | "copyText";

// The table the tray, the global shortcuts and the main window's buttons call.
export function captureActions(env: CaptureEnv): Record<CaptureActionName, () => Promise<unknown>> {
  const screenShot: Shot = () => env.invoke<CaptureImage>("capture_current", { legacy: env.settings().regionLegacy });
  return {
    screen: () => runCapture(env, screenShot, { withDelay: false }),
    screenDelayed: () => runCapture(env, screenShot),
    region: () => startRegion(env, false, false),
    regionDelayed: () => startRegion(env, captureDelaySeconds(env.settings()) > 0, false),
    copyText: () => startRegion(env, false, true),
  };
}

// A monitor button: its text, its tooltip and its capture.
export function monitorButton(env: CaptureEnv, m: MonitorInfo) {
  return {
    label: m.is_primary ? `${m.name} ★` : m.name,
    title: `${m.width}×${m.height} @ (${m.x}, ${m.y})`,
    run: () => runCapture(env, () => env.invoke<CaptureImage>("capture_monitor", { id: m.id })),
  };
}
