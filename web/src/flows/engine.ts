// The flow engine: one first-in first-out queue of runs for the whole program, one run at a
// time, step after step, each with its time limit; every change of a run is recorded (the last
// 200) and told to one listener.
import { translate } from "../shell/i18n";
import { errorMessage } from "../shell/status";
import { formatStepError, shortenDataUrl, stepTimeoutSecs } from "./helpers";
import type { FlowDefinition, FlowStep } from "./model";
import { maskSecretsInText } from "./masking";
import { runStep, type FlowPorts, type FlowTrigger } from "./steps";

export type FlowRunStatus = "queued" | "running" | "done" | "error" | "canceled";

export interface FlowRun {
  runId: string;
  flowId: string;
  flowName: string;
  captureId: string;
  status: FlowRunStatus;
  currentStep: number;
  totalSteps: number;
  error: string;
  lastOutput: string;
  note?: string;
}

export const RUN_RECORDS_KEPT = 200;

interface LiveRun {
  record: FlowRun;
  flow: FlowDefinition;
  trigger: FlowTrigger;
  canceled: boolean;
  cancel: (() => void) | null;
}

class Canceled extends Error {}

// Races a step against its timer and the run's cancel signal; the timer always stops.
function withLimits<T>(work: Promise<T>, secs: number, onCancel: (fire: () => void) => void): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(translate("flowEngine.timeout", { secs }))), secs * 1000);
    onCancel(() => reject(new Canceled(translate("flowEngine.canceledByUser"))));
    work.then(resolve, reject).finally(() => clearTimeout(timer));
    // A rejection after the race is settled is nobody's business: the command runs on.
    work.catch(() => {});
  }).finally(() => onCancel(() => {}));
}

function ocrStops(step: FlowStep, output: string): boolean {
  return step.type === "ocr" && output.trim() === "" && step.config.on_empty !== "continue";
}

export interface StepsOnceResult {
  outputs: { id: string; output: string }[];
  note?: string;
  error?: string;
}

export class FlowEngine {
  private queue: LiveRun[] = [];
  private running: LiveRun | null = null;
  private looping = false;
  private records = new Map<string, FlowRun>();
  private counter = 0;
  private listener: ((run: FlowRun) => void) | null = null;
  private idleWaiters: (() => void)[] = [];

  constructor(private ports: FlowPorts) {}

  setListener(listener: ((run: FlowRun) => void) | null): void {
    this.listener = listener;
  }

  busy(): boolean {
    return this.running !== null || this.queue.length > 0;
  }

  getRun(runId: string): FlowRun | undefined {
    return this.records.get(runId);
  }

  runs(): FlowRun[] {
    return [...this.records.values()];
  }

  // Resolves once nothing is queued or running.
  whenIdle(): Promise<void> {
    if (!this.busy()) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  enqueue(flow: FlowDefinition, trigger: FlowTrigger): FlowRun {
    const record: FlowRun = {
      runId: `run-${Date.now().toString(36)}-${this.counter++}`,
      flowId: flow.flow_id,
      flowName: flow.name,
      captureId: trigger.captureId,
      status: "queued",
      currentStep: 0,
      totalSteps: flow.steps.length,
      error: "",
      lastOutput: "",
    };
    const live: LiveRun = { record, flow: structuredClone(flow), trigger, canceled: false, cancel: null };
    this.queue.push(live);
    this.record(live, {});
    void this.loop();
    return live.record;
  }

  cancel(runId: string): void {
    const i = this.queue.findIndex((r) => r.record.runId === runId);
    if (i >= 0) {
      const [live] = this.queue.splice(i, 1);
      live.canceled = true;
      this.record(live, { status: "canceled" });
      this.settleIdle();
      return;
    }
    if (this.running && this.running.record.runId === runId) {
      this.running.canceled = true;
      this.running.cancel?.();
    }
  }

  cancelCapture(captureId: string): void {
    const ids = [...this.queue, ...(this.running ? [this.running] : [])]
      .filter((r) => r.record.captureId === captureId)
      .map((r) => r.record.runId);
    for (const id of ids) this.cancel(id);
  }

  // The editor's run-up-to-here: outside the queue, without records or cancelling.
  async runStepsOnce(steps: readonly FlowStep[], trigger: FlowTrigger): Promise<StepsOnceResult> {
    const outputs: { id: string; output: string }[] = [];
    const ctx = { trigger, outputs: new Map<string, string>() };
    try {
      for (let i = 0; i < steps.length; i++) {
        const step = steps[i];
        let output: string;
        try {
          output = await withLimits(runStep(step, ctx, this.ports), stepTimeoutSecs(step.config), () => {});
        } catch (e) {
          return { outputs, error: formatStepError(step, i, steps.length, e) };
        }
        ctx.outputs.set(step.id, output);
        outputs.push({ id: step.id, output });
        if (ocrStops(step, output)) return { outputs, note: translate("flowEngine.ocrNoTextStopped") };
      }
      return { outputs };
    } catch (e) {
      return { outputs: [], error: errorMessage(e) };
    }
  }

  private record(live: LiveRun, change: Partial<FlowRun>): void {
    const next: FlowRun = { ...live.record, ...change };
    next.lastOutput = shortenDataUrl(next.lastOutput);
    live.record = next;
    this.records.delete(next.runId);
    this.records.set(next.runId, next);
    while (this.records.size > RUN_RECORDS_KEPT) {
      this.records.delete(this.records.keys().next().value as string);
    }
    try {
      this.listener?.(next);
    } catch {
      // A listener's fault never stops the queue.
    }
  }

  private settleIdle(): void {
    if (this.busy()) return;
    const waiters = this.idleWaiters.splice(0);
    for (const w of waiters) w();
  }

  private async loop(): Promise<void> {
    if (this.looping) return;
    this.looping = true;
    try {
      while (this.queue.length > 0) {
        const live = this.queue.shift()!;
        this.running = live;
        try {
          await this.runOne(live);
        } catch (e) {
          this.record(live, { status: "error", error: maskSecretsInText(errorMessage(e), live.flow) });
        }
        this.running = null;
      }
    } finally {
      this.looping = false;
      this.settleIdle();
    }
  }

  private async runOne(live: LiveRun): Promise<void> {
    const { flow } = live;
    const ctx = { trigger: live.trigger, outputs: new Map<string, string>() };
    this.record(live, { status: "running" });
    let last = "";
    for (let i = 0; i < flow.steps.length; i++) {
      const step = flow.steps[i];
      if (live.canceled) return this.record(live, { status: "canceled" });
      this.record(live, { currentStep: i + 1 });
      let output: string;
      try {
        output = await withLimits(runStep(step, ctx, this.ports), stepTimeoutSecs(step.config), (fire) => {
          live.cancel = fire;
        });
      } catch (e) {
        if (live.canceled) return this.record(live, { status: "canceled" });
        // Error texts can quote what a step was given (a URL with its token): masked first.
        const error = maskSecretsInText(formatStepError(step, i, flow.steps.length, e), flow);
        return this.record(live, { status: "error", error });
      } finally {
        live.cancel = null;
      }
      ctx.outputs.set(step.id, output);
      last = output;
      this.record(live, { lastOutput: output });
      if (ocrStops(step, output)) {
        return this.record(live, { status: "done", note: translate("flowEngine.ocrNoTextStopped") });
      }
    }
    this.record(live, { status: "done", lastOutput: last });
  }
}
