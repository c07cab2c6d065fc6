import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  captureActions,
  captureInProgress,
  installRegionListeners,
  monitorButton,
  resetCaptureActionsForTesting,
  type CaptureEnv,
} from "./actions";
import { defaultCaptureSettings, type CaptureSettings } from "./captureSettings";

type Log = string[];

// An environment that records every step with the fake clock's time in milliseconds.
function recordingEnv(settings: Partial<CaptureSettings>, answers: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
  const log: Log = [];
  const t0 = Date.now();
  const at = (what: string) => log.push(`${Date.now() - t0} ${what}`);
  const handlers = new Map<string, (m: { payload: unknown }) => void>();
  const added: { image: string; source?: string; scale?: number; kind: string }[] = [];
  const ocr: Record<string, unknown>[] = [];
  const env: CaptureEnv = {
    invoke: async <T,>(cmd: string, args: Record<string, unknown> = {}) => {
      at(`${cmd}${Object.keys(args).length ? " " + JSON.stringify(args) : ""}`);
      const answer = answers[cmd];
      if (answer) return (await answer(args)) as T;
      if (cmd === "frontmost_app") return "editor" as T;
      if (cmd.startsWith("capture_")) return { image: "data:image/png;base64,SHOT", scale: 1.25 } as T;
      return null as T;
    },
    emit: async (event, payload) => void at(`emit ${event} ${JSON.stringify(payload)}`),
    listen: async (event, handler) => {
      handlers.set(event, handler as never);
      return () => handlers.delete(event);
    },
    hideWindow: async () => void at("hide"),
    showWindow: async () => void at("show"),
    focusWindow: async () => void at("focus"),
    showStatus: (text) => at(`status ${text}`),
    showStatusError: (text) => text && at(`error ${text}`),
    setCapturing: (on) => at(`capturing ${on}`),
    setCaptureAllowed: () => {},
    addCapture: (image, source, scale, kind) => {
      at(`add ${kind} ${source ?? "-"} ${scale}`);
      added.push({ image, source, scale, kind });
      return `id${added.length}`;
    },
    settings: () => ({ ...defaultCaptureSettings, ...settings }),
    t: (key, values) => (values ? `${key}${JSON.stringify(values)}` : key),
    patchCaptureOcr: (_id, patch) => void ocr.push(patch),
    ocrSignatureOf: () => "sig",
    ocrSignatureOfImage: () => "sig",
    textRequested: () => at("text tab"),
  };
  return { env, log, handlers, added, ocr };
}

async function settle(ms = 20_000) {
  await vi.advanceTimersByTimeAsync(ms);
}

beforeEach(() => {
  vi.useFakeTimers();
  resetCaptureActionsForTesting();
});
afterEach(() => vi.useRealTimers());

describe("runCapture timing", () => {
  it("counts down, closes the countdown, hides, waits, names the source, shoots and comes back", async () => {
    const { env, log } = recordingEnv({ captureDelay: 3, hideOnCapture: true });
    const done = captureActions(env).screenDelayed();
    await settle();
    await expect(done).resolves.toBe("id1");
    expect(log).toEqual([
      "0 capturing true",
      "0 status app.statusCapturing",
      '0 open_countdown {"seconds":3}',
      '0 status app.statusCountdown{"s":3}',
      "0 emit countdown-tick 3",
      '1000 status app.statusCountdown{"s":2}',
      "1000 emit countdown-tick 2",
      '2000 status app.statusCountdown{"s":1}',
      "2000 emit countdown-tick 1",
      "3000 close_countdown",
      "3150 hide",
      "3400 frontmost_app",
      '3400 capture_current {"legacy":false}',
      "3400 show",
      "3400 focus",
      "3400 add capture editor 1.25",
      "3400 status app.statusCaptureDone",
      "3400 screen_capture_allowed",
      "3400 capturing false",
    ]);
  });

  it("screen ignores the delay; without hide-on-capture the window stays", async () => {
    const { env, log } = recordingEnv({ captureDelay: 5, hideOnCapture: false });
    const done = captureActions(env).screen();
    await settle();
    await done;
    expect(log.some((l) => l.includes("countdown"))).toBe(false);
    expect(log.some((l) => / (hide|show)$/.test(l))).toBe(false);
    expect(log).toContain('0 capture_current {"legacy":false}');
  });

  it("a delay stored as 4 counts as none", async () => {
    const { env, log } = recordingEnv({ captureDelay: 4, hideOnCapture: false });
    const done = captureActions(env).screenDelayed();
    await settle();
    await done;
    expect(log.some((l) => l.includes("open_countdown"))).toBe(false);
  });

  it("a second request while one counts down does nothing", async () => {
    const { env, added } = recordingEnv({ captureDelay: 3 });
    const first = captureActions(env).screenDelayed();
    await vi.advanceTimersByTimeAsync(500);
    expect(captureInProgress()).toBe(true);
    await expect(captureActions(env).screenDelayed()).resolves.toBeUndefined();
    await settle();
    await first;
    expect(added).toHaveLength(1);
    expect(captureInProgress()).toBe(false);
  });

  it("a failing shot shows its text and still brings the hidden window back", async () => {
    const { env, log, added } = recordingEnv(
      { hideOnCapture: true },
      { capture_current: () => Promise.reject(new Error("No se encontró el monitor primario")) },
    );
    const done = captureActions(env).screen();
    await settle();
    await expect(done).resolves.toBeUndefined();
    expect(added).toHaveLength(0);
    const tail = log.slice(-5).map((l) => l.replace(/^\d+ /, ""));
    expect(tail).toEqual(["error No se encontró el monitor primario", "status ", "show", "focus", "capturing false"]);
  });
});

describe("region requests and their events", () => {
  it("plain and text requests record the source; the delayed one asks for coordinates", async () => {
    const { env, log } = recordingEnv({ captureDelay: 3, regionLegacy: true });
    const actions = captureActions(env);
    await actions.region();
    await actions.copyText();
    await actions.regionDelayed();
    const calls = log.map((l) => l.replace(/^\d+ /, "")).filter((l) => !l.startsWith("error") && !l.startsWith("status"));
    expect(calls).toEqual([
      "frontmost_app",
      'open_region_overlay {"legacy":true,"coords":false,"text":false}',
      "frontmost_app",
      'open_region_overlay {"legacy":true,"coords":false,"text":true}',
      'open_region_overlay {"legacy":true,"coords":true,"text":false}',
    ]);
  });

  it("without a delay the delayed region is a plain one", async () => {
    const { env, log } = recordingEnv({ captureDelay: 0 });
    await captureActions(env).regionDelayed();
    expect(log.at(-1)).toContain('"coords":false');
  });

  it("region-captured adds the image with the recorded source, once", async () => {
    const { env, handlers, added } = recordingEnv({});
    await installRegionListeners(env);
    await captureActions(env).region();
    handlers.get("region-captured")!({ payload: { image: "data:image/png;base64,R", scale: 1.5 } });
    handlers.get("region-captured")!({ payload: { image: "data:image/png;base64,S", scale: 1 } });
    expect(added).toEqual([
      { image: "data:image/png;base64,R", source: "editor", scale: 1.5, kind: "capture" },
      { image: "data:image/png;base64,S", source: undefined, scale: 1, kind: "capture" },
    ]);
  });

  it("a new selection clears the last capture's status, so a cancelled one leaves nothing stale", async () => {
    const { env, handlers, log } = recordingEnv({});
    await installRegionListeners(env);
    await captureActions(env).region();
    handlers.get("region-captured")!({ payload: { image: "data:image/png;base64,R", scale: 1 } });
    expect(log.at(-1)).toBe("0 status app.statusRegionCaptured");
    await captureActions(env).region();
    // The selection is then cancelled: no event comes, and the status line stays empty.
    const statuses = log.filter((l) => l.includes(" status "));
    expect(statuses.at(-1)).toBe("0 status ");
  });

  it("region-coords runs the capture after the countdown, hidden, from the live screen", async () => {
    const { env, handlers, log } = recordingEnv({ captureDelay: 3, hideOnCapture: true });
    await installRegionListeners(env);
    handlers.get("region-coords")!({ payload: { id: 1, x: 100, y: 100, w: 200, h: 150 } });
    await settle();
    const steps = log.map((l) => l.replace(/^\d+ /, ""));
    const order = ["close_countdown", "hide", "frontmost_app", 'capture_region_at {"id":1,"x":100,"y":100,"w":200,"h":150}', "show"];
    expect(order.map((s) => steps.indexOf(s))).toEqual([...order.map((s) => steps.indexOf(s))].sort((a, b) => a - b));
    expect(log).toContain('3400 capture_region_at {"id":1,"x":100,"y":100,"w":200,"h":150}');
  });

  it("region-text adds a text capture, reads it and copies the trimmed text", async () => {
    const { env, handlers, added, log } = recordingEnv({}, { native_ocr: () => "  Hola mundo \n" });
    await installRegionListeners(env);
    handlers.get("region-text")!({ payload: { image: "data:image/png;base64,T", scale: 1 } });
    await settle(10);
    expect(added[0].kind).toBe("text");
    expect(log).toContain('0 copy_text {"text":"Hola mundo"}');
    expect(log.at(-1)).toBe('0 status app.textCopied{"count":10}');
  });

  it("a text region without text copies nothing and records the error", async () => {
    const { env, handlers, ocr, log } = recordingEnv({}, { native_ocr: () => "   " });
    await installRegionListeners(env);
    handlers.get("region-text")!({ payload: { image: "data:image/png;base64,T", scale: 1 } });
    await settle(10);
    expect(log.some((l) => l.includes("copy_text"))).toBe(false);
    expect(ocr.at(-1)).toEqual({ loading: "", textError: "ocr.noTextFound" });
    expect(log.at(-1)).toBe("0 status app.textNone");
  });

  it("a text capture changed while it was read is neither kept nor copied", async () => {
    const { env, handlers, log } = recordingEnv({}, { native_ocr: () => "texto" });
    env.ocrSignatureOf = () => "blurred since";
    await installRegionListeners(env);
    handlers.get("region-text")!({ payload: { image: "data:image/png;base64,T", scale: 1 } });
    await settle(10);
    expect(log.some((l) => l.includes("copy_text"))).toBe(false);
    expect(log.at(-1)).toBe("0 status app.textStale");
  });
});

describe("monitor buttons", () => {
  it("name the primary with a star and describe the geometry", () => {
    const { env } = recordingEnv({});
    const b = monitorButton(env, { id: 7, name: "DUMMY0", x: 0, y: 0, width: 1920, height: 1080, is_primary: true });
    expect(b.label).toBe("DUMMY0 ★");
    expect(b.title).toBe("1920×1080 @ (0, 0)");
  });
});
