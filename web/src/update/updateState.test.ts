import { describe, expect, it } from "vitest";
import {
  bannerVisible,
  downloadPercent,
  initialUpdateState,
  reduceUpdate,
  updateSummary,
  type UpdateEvent,
  type UpdateState,
} from "./updateState";

const at = (patch: Partial<UpdateState>): UpdateState => ({ ...initialUpdateState, ...patch });
const offer = at({ phase: "available", version: "1.8.0", notes: "n" });

describe("the transition table of the update phase", () => {
  const rows: [string, UpdateState, boolean, UpdateEvent, Partial<UpdateState>][] = [
    ["a check finds nothing", offer, false, { type: "checkFoundNone", at: 5 }, { phase: "idle", version: "", notes: "", error: null, lastCheckedAt: 5 }],
    ["a check finds an update", at({ phase: "error", error: "x" }), false, { type: "checkFound", at: 5, version: "1.8.1", notes: "m" }, { phase: "available", version: "1.8.1", notes: "m", error: null }],
    ["a manual check finds nothing", at({ phase: "idle" }), false, { type: "manualUpToDate" }, { phase: "uptodate" }],
    ["a manual check fails without a version", at({ phase: "uptodate" }), false, { type: "manualCheckFailed", error: "e" }, { phase: "error", error: "e" }],
    ["a manual check fails with a version", offer, false, { type: "manualCheckFailed", error: "e" }, { phase: "available", version: "1.8.0", error: "e" }],
    ["install starts", at({ ...offer, downloaded: 9, total: 10, error: "old" }), false, { type: "installStarted" }, { phase: "downloading", downloaded: 0, total: null, error: null }],
    ["the fresh check fails", at({ phase: "downloading" }), true, { type: "failed", error: "net" }, { phase: "error", error: "net" }],
    ["nothing held after the check", at({ phase: "downloading", version: "1.8.0", notes: "n" }), true, { type: "installNothingHeld" }, { phase: "uptodate", version: "", notes: "" }],
    ["a gate says no", at({ phase: "downloading", version: "1.8.0", downloaded: 5, total: 10 }), true, { type: "deferred" }, { phase: "available", downloaded: 0, total: null }],
    ["the download ends and the gate agrees", at({ phase: "downloading", version: "1.8.0" }), true, { type: "installingPackage" }, { phase: "installing" }],
    ["a failure while installing keeps the version", at({ phase: "installing", version: "1.8.0" }), true, { type: "failed", error: "disk" }, { phase: "error", version: "1.8.0", error: "disk" }],
    ["dismiss of an error without a version", at({ phase: "error", error: "e" }), false, { type: "dismiss" }, { phase: "idle", dismissedVersion: "" }],
    ["dismiss of an offer", offer, false, { type: "dismiss" }, { phase: "available", dismissedVersion: "1.8.0" }],
    ["dismiss during a download does nothing", at({ phase: "downloading", version: "1.8.0" }), true, { type: "dismiss" }, { dismissedVersion: null }],
    // A check during an install touches only its own fields.
    ["a check during an install finds nothing", at({ phase: "downloading", version: "1.8.0", notes: "n" }), true, { type: "checkFoundNone", at: 7 }, { phase: "downloading", version: "1.8.0", notes: "n", lastCheckedAt: 7 }],
    ["a check during an install finds another", at({ phase: "installing", version: "1.8.0" }), true, { type: "checkFound", at: 7, version: "1.9.0", notes: "x" }, { phase: "installing", version: "1.8.0", lastCheckedAt: 7 }],
    ["a manual result during an install", at({ phase: "downloading", version: "" }), true, { type: "manualCheckFailed", error: "e" }, { phase: "downloading", error: null }],
  ];
  it.each(rows)("%s", (_name, from, installing, event, expected) => {
    const before = { ...from };
    const next = reduceUpdate(from, event, installing);
    expect(next).toMatchObject(expected);
    expect(from).toEqual(before); // records are replaced, never changed in place
  });

  it("answers the same record when nothing changes", () => {
    expect(reduceUpdate(offer, { type: "checkEnded" }, false)).toBe(offer);
    expect(reduceUpdate(at({ phase: "installing" }), { type: "dismiss" }, true)).toEqual(at({ phase: "installing" }));
  });
});

describe("view functions", () => {
  it("downloadPercent", () => {
    expect(downloadPercent({ downloaded: 5, total: null })).toBeNull();
    expect(downloadPercent({ downloaded: 5, total: 0 })).toBeNull();
    expect(downloadPercent({ downloaded: 999, total: 1000 })).toBe(99);
    expect(downloadPercent({ downloaded: 29, total: 100 })).toBe(29); // not 28.999…
    expect(downloadPercent({ downloaded: 2000, total: 1000 })).toBe(100);
  });

  it("bannerVisible", () => {
    expect(bannerVisible(offer)).toBe(true);
    expect(bannerVisible({ ...offer, dismissedVersion: "1.8.0" })).toBe(false);
    expect(bannerVisible({ ...offer, dismissedVersion: "1.7.9" })).toBe(true);
    expect(bannerVisible(at({ phase: "downloading", dismissedVersion: "" }))).toBe(true);
    expect(bannerVisible(at({ phase: "error", version: "" }))).toBe(false);
    expect(bannerVisible(at({ phase: "error", version: "1.8.0" }))).toBe(true);
    expect(bannerVisible(at({ phase: "uptodate" }))).toBe(false);
  });

  it("updateSummary, in its order", () => {
    expect(updateSummary(at({ phase: "installing", checking: true }))).toBe("installing");
    expect(updateSummary(at({ phase: "available", version: "1", checking: true }))).toBe("checking");
    expect(updateSummary(at({ phase: "error", version: "1" }))).toBe("available");
    expect(updateSummary(at({ phase: "error", version: "" }))).toBe("idle");
    expect(updateSummary(at({ phase: "uptodate" }))).toBe("idle");
  });
});
