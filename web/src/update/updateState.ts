// The update state and its transitions as a pure function: every change of the update store is
// one event applied to the current record. `installing` is the store's private install flag,
// which keeps checks that run during an install from touching the offer.

export type UpdatePhase = "idle" | "available" | "uptodate" | "downloading" | "installing" | "error";

export interface UpdateState {
  readonly phase: UpdatePhase;
  readonly checking: boolean;
  readonly version: string;
  readonly notes: string;
  readonly downloaded: number;
  readonly total: number | null;
  readonly dismissedVersion: string | null;
  readonly lastCheckedAt: number | null;
  readonly error: string | null;
}

export const initialUpdateState: UpdateState = Object.freeze({
  phase: "idle",
  checking: false,
  version: "",
  notes: "",
  downloaded: 0,
  total: null,
  dismissedVersion: null,
  lastCheckedAt: null,
  error: null,
});

export type UpdateEvent =
  | { type: "checkStarted" }
  | { type: "checkEnded" }
  | { type: "checkFoundNone"; at: number }
  | { type: "checkFound"; at: number; version: string; notes: string }
  | { type: "manualUpToDate" }
  | { type: "manualCheckFailed"; error: string }
  | { type: "installStarted" }
  | { type: "installNothingHeld" }
  | { type: "installOffer"; version: string; notes: string }
  | { type: "deferred" }
  | { type: "downloadStarted"; total: number | null }
  | { type: "downloadProgress"; downloaded: number }
  | { type: "installingPackage" }
  | { type: "failed"; error: string }
  | { type: "dismiss" };

// Answers the same record when nothing changes, so subscribers can compare by identity.
export function reduceUpdate(s: UpdateState, e: UpdateEvent, installing: boolean): UpdateState {
  const merge = (patch: Partial<UpdateState>): UpdateState => {
    for (const [k, v] of Object.entries(patch)) {
      if (s[k as keyof UpdateState] !== v) return { ...s, ...patch };
    }
    return s;
  };
  switch (e.type) {
    case "checkStarted":
      return merge({ checking: true });
    case "checkEnded":
      return merge({ checking: false });
    case "checkFoundNone":
      if (installing) return merge({ lastCheckedAt: e.at });
      return merge({ lastCheckedAt: e.at, phase: "idle", version: "", notes: "", error: null });
    case "checkFound":
      if (installing) return merge({ lastCheckedAt: e.at });
      return merge({ lastCheckedAt: e.at, phase: "available", version: e.version, notes: e.notes, error: null });
    case "manualUpToDate":
      return installing ? s : merge({ phase: "uptodate" });
    case "manualCheckFailed":
      if (installing) return s;
      return s.version ? merge({ error: e.error }) : merge({ phase: "error", error: e.error });
    case "installStarted":
      return merge({ phase: "downloading", downloaded: 0, total: null, error: null });
    case "installNothingHeld":
      return merge({ phase: "uptodate", version: "", notes: "" });
    case "installOffer":
      return merge({ version: e.version, notes: e.notes });
    case "deferred":
      return merge({ phase: "available", downloaded: 0, total: null });
    case "downloadStarted":
      return merge({ total: e.total });
    case "downloadProgress":
      return merge({ downloaded: e.downloaded });
    case "installingPackage":
      return merge({ phase: "installing" });
    case "failed":
      return merge({ phase: "error", error: e.error });
    case "dismiss":
      if (s.phase === "downloading" || s.phase === "installing") return s;
      return merge({
        dismissedVersion: s.version,
        phase: s.phase === "error" && s.version === "" ? "idle" : s.phase,
      });
  }
}

// The whole percent of the download, or null without a known non-zero size.
export function downloadPercent(s: Pick<UpdateState, "downloaded" | "total">): number | null {
  if (!s.total) return null;
  return Math.min(100, Math.floor((s.downloaded * 100) / s.total));
}

export function bannerVisible(s: UpdateState): boolean {
  switch (s.phase) {
    case "available":
      return s.version !== s.dismissedVersion;
    case "downloading":
    case "installing":
      return true;
    case "error":
      return s.version !== "" && s.version !== s.dismissedVersion;
    default:
      return false;
  }
}

export type UpdateSummary = "installing" | "checking" | "available" | "idle";

export function updateSummary(s: UpdateState): UpdateSummary {
  if (s.phase === "downloading" || s.phase === "installing") return "installing";
  if (s.checking) return "checking";
  if (s.phase === "available" || (s.phase === "error" && s.version !== "")) return "available";
  return "idle";
}

// Progress is stored in whole-percent steps (or whole MiB steps without a size).
export const PROGRESS_UNIT = 1_048_576;

export function progressStep(count: number, total: number | null): number {
  return total ? Math.floor((count * 100) / total) : Math.floor(count / PROGRESS_UNIT);
}
