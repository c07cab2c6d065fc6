import { describe, expect, it, vi } from "vitest";
import { answerRelease, openSession } from "./overlayFlow";

function fakeInvoke(fail: string | null = null) {
  const calls: [string, unknown][] = [];
  const invoke = async <T,>(cmd: string, args: Record<string, unknown> = {}) => {
    calls.push([cmd, args]);
    if (cmd === fail) throw new Error("boom");
    return (cmd === "crop_image" ? "data:image/png;base64,CROP" : null) as T;
  };
  return { invoke, calls };
}

describe("answerRelease", () => {
  const frozen = "data:image/png;base64,FROZEN";

  // The page's pixel ratio turns the drag into the frozen screen's pixels; the result carries
  // the monitor's scale the core gave with the session, whatever the ratio.
  it.each([
    { name: "ratio 1.5, scale 1.5", ratio: 1.5, scale: 1.5, crop: [15, 30, 150, 75], finish: 1.5 },
    { name: "120 dpi under GTK's scale 1", ratio: 1, scale: 1.25, crop: [10, 20, 100, 50], finish: 1.25 },
    { name: "no scale from the core", ratio: 2, scale: undefined, crop: [20, 40, 200, 100], finish: 1 },
    { name: "a garbage scale", ratio: 1, scale: Number.NaN, crop: [10, 20, 100, 50], finish: 1 },
  ])("crops by the ratio and finishes with the scale: $name", async ({ ratio, scale, crop, finish }) => {
    const { invoke, calls } = fakeInvoke();
    await answerRelease(invoke, { id: 0, coords: false, frozen, selection: { x: 10, y: 20, w: 100, h: 50 }, ratio, scale });
    const [x, y, width, height] = crop;
    expect(calls).toEqual([
      ["crop_image", { dataUrl: frozen, x, y, width, height }],
      ["finish_region", { dataUrl: "data:image/png;base64,CROP", scale: finish }],
    ]);
  });

  it("in coordinate mode sends only the rectangle", async () => {
    const { invoke, calls } = fakeInvoke();
    await answerRelease(invoke, { id: 1, coords: true, frozen, selection: { x: 100, y: 100, w: 200, h: 150 }, ratio: undefined, scale: 1 });
    expect(calls).toEqual([["finish_region_coords", { id: 1, x: 100, y: 100, w: 200, h: 150 }]]);
  });

  it.each([
    { name: "a click", selection: { x: 5, y: 5, w: 0, h: 0 }, frozen },
    { name: "a 5 × 200 strip", selection: { x: 5, y: 5, w: 5, h: 200 }, frozen },
    { name: "no frozen screen", selection: { x: 5, y: 5, w: 50, h: 50 }, frozen: null },
    { name: "no selection", selection: null, frozen },
  ])("$name cancels", async ({ selection, frozen: f }) => {
    const { invoke, calls } = fakeInvoke();
    await answerRelease(invoke, { id: 0, coords: false, frozen: f, selection, ratio: 1, scale: 1 });
    expect(calls).toEqual([["cancel_region", {}]]);
  });

  it("a failed crop is logged and cancels", async () => {
    const { invoke, calls } = fakeInvoke("crop_image");
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await answerRelease(invoke, { id: 0, coords: false, frozen, selection: { x: 0, y: 0, w: 50, h: 50 }, ratio: 1, scale: 1 });
    expect(calls.map((c) => c[0])).toEqual(["crop_image", "cancel_region"]);
    expect(log.mock.calls[0][0]).toBe("Error recortando la región:");
    log.mockRestore();
  });
});

describe("openSession", () => {
  const frozen = "data:image/png;base64,FROZEN";

  function deps(answer: string | null, latest = () => 7) {
    const steps: string[] = [];
    const d = {
      invoke: async <T,>(cmd: string, args: Record<string, unknown> = {}) => {
        steps.push(`${cmd} ${JSON.stringify(args)}`);
        return (cmd === "get_pending_capture" ? answer : null) as T;
      },
      latest,
      decode: async (url: string): Promise<string> => {
        steps.push(`decode ${url}`);
        return "picture";
      },
      show: (url: string, picture: string | null, s: { session: number; coords: boolean }) =>
        void steps.push(`show ${url} ${picture} ${s.session} ${s.coords}`),
      afterPaint: async () => void steps.push("frame"),
      painted: async (session: number) => void steps.push(`painted ${session}`),
    };
    return { d, steps };
  }

  it("shows the frozen screen decoded, and says so only after a painted frame", async () => {
    const { d, steps } = deps(frozen);
    expect(await openSession(d, 1, { session: 7, coords: true })).toBe(true);
    expect(steps).toEqual([
      'get_pending_capture {"id":"1"}',
      `decode ${frozen}`,
      `show ${frozen} picture 7 true`,
      "frame",
      "painted 7",
    ]);
  });

  it("without a frozen screen cancels the whole selection and shows nothing", async () => {
    const { d, steps } = deps(null);
    expect(await openSession(d, 0, { session: 7, coords: false })).toBe(false);
    expect(steps).toEqual(['get_pending_capture {"id":"0"}', "cancel_region {}"]);
  });

  it("a newer selection heard of meanwhile stops the older one before it shows", async () => {
    let latest = 7;
    const { d, steps } = deps(frozen, () => latest);
    d.decode = async () => {
      latest = 8;
      return "picture";
    };
    expect(await openSession(d, 0, { session: 7, coords: false })).toBe(false);
    expect(steps).toEqual(['get_pending_capture {"id":"0"}']);
  });
});
