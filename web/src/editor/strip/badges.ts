// What a thumbnail of the file strip says about its capture: text recognition or description at
// work, a flow run waiting or running, the last flow run's error, and the saved mark.
import type { CaptureItem, FlowRunRef } from "../../capture/captureItem";

export type Badge =
  | { kind: "busy"; titleKey: "filmstrip.analyzingAi" | "filmstrip.extractingText" }
  | { kind: "flow"; titleKey: "filmstrip.flowQueued" | "filmstrip.flowRunning"; values: Record<string, string | number> }
  | { kind: "flowError"; title: string }
  | { kind: "saved"; modified: boolean; path: string };

function text(v: unknown): string {
  return typeof v === "string" ? v : typeof v === "number" ? String(v) : "";
}

function runName(run: FlowRunRef): string {
  return text(run.flowName) || text(run.name);
}

function flowBadge(runs: readonly FlowRunRef[]): Badge | null {
  const live = runs.find((r) => r.status === "queued" || r.status === "running");
  if (live) {
    if (live.status === "queued") return { kind: "flow", titleKey: "filmstrip.flowQueued", values: { name: runName(live) } };
    return {
      kind: "flow",
      titleKey: "filmstrip.flowRunning",
      values: { name: runName(live), current: text(live.current ?? live.step) || "0", total: text(live.total) || "0" },
    };
  }
  const last = runs.at(-1);
  if (last && last.status === "error") return { kind: "flowError", title: text(last.error) };
  return null;
}

// `signature` is the capture's current save signature.
export function stripBadges(item: CaptureItem, signature: string): Badge[] {
  const out: Badge[] = [];
  if (item.ocr.loading !== "") {
    out.push({ kind: "busy", titleKey: item.ocr.loading === "ai" ? "filmstrip.analyzingAi" : "filmstrip.extractingText" });
  }
  const flow = flowBadge(item.flowRuns);
  if (flow) out.push(flow);
  if (item.savedPath) {
    out.push({ kind: "saved", modified: item.savedSig !== undefined && item.savedSig !== signature, path: item.savedPath });
  }
  return out;
}
