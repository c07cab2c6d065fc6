// The side panel's flows section, apart from how it looks: which flows it offers, the count on
// the automatic-flows switch, each run's mark and detail, and the manual run of a flow on the
// current capture.
import { translate } from "../shell/i18n";
import type { FlowRun } from "./engine";
import { flowRunBlocker } from "./masking";
import type { FlowDefinition } from "./model";
import type { FlowTrigger } from "./steps";
import { flowTimestamp } from "./helpers";
import { errorMessage } from "../shell/status";

// Manual flows that may run, in list order.
export function manualFlowsOffered(flows: readonly FlowDefinition[]): FlowDefinition[] {
  return flows.filter((f) => f.trigger.type === "manual" && flowRunBlocker(f) === null);
}

// Active automatic flows, also those that a pending token keeps from running.
export function activeAutoFlowCount(flows: readonly FlowDefinition[]): number {
  return flows.filter((f) => f.active && f.trigger.type === "auto").length;
}

export function runIsActive(run: Pick<FlowRun, "status">): boolean {
  return run.status === "queued" || run.status === "running";
}

export type RunMark = "queued" | "running" | "done" | "stopped" | "error" | "canceled";

export function runMark(run: Pick<FlowRun, "status" | "note">): RunMark {
  if (run.status === "done") return run.note ? "stopped" : "done";
  return run.status;
}

export const MARK_SIGN: Record<Exclude<RunMark, "running">, string> = {
  queued: "⏳",
  done: "✓",
  stopped: "∅",
  error: "⚠",
  canceled: "⊘",
};

// The detail of a finished run: its status text and what it shows (error, else note, else the
// last output).
export function runDetail(run: FlowRun): { status: string; content: string } {
  const key =
    run.status === "error"
      ? "flowRuns.statusError"
      : run.status === "canceled"
        ? "flowRuns.statusCanceled"
        : run.note
          ? "flowRuns.statusStopped"
          : "flowRuns.statusDone";
  const content = run.status === "error" ? run.error : run.note ? run.note : run.lastOutput;
  return { status: translate(key), content: content ?? "" };
}

export function runLabel(run: FlowRun): string {
  if (run.status === "running") return translate("app.flowRunStep", { current: run.currentStep, total: run.totalSteps });
  if (run.status === "queued") return translate("app.flowRunWaiting");
  return "";
}

// Clear keeps the runs still going.
export function keepActiveRuns<T extends { status: string }>(runs: readonly T[]): T[] {
  return runs.filter((r) => r.status === "queued" || r.status === "running");
}

export interface ManualRunDeps {
  composite(capture: { image: string; annotations: readonly unknown[] }): Promise<string>;
  enqueue(flow: FlowDefinition, trigger: FlowTrigger): FlowRun;
  showError(text: string): void;
  now(): Date;
}

// A manual run works on the capture as the user sees it, with its marks; a capture that cannot
// be composited is not sent anywhere.
export async function runFlowOnCapture(
  flow: FlowDefinition,
  capture: { id: string; image: string; annotations: readonly unknown[] },
  deps: ManualRunDeps,
): Promise<FlowRun | null> {
  let image: string;
  try {
    image = await deps.composite(capture);
  } catch (e) {
    deps.showError(errorMessage(e));
    return null;
  }
  return deps.enqueue(flow, { captureId: capture.id, image, timestamp: flowTimestamp(deps.now()) });
}
