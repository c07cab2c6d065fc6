// The flows feature as the rest of the program sees it: the one engine of the main window's page
// with the application's commands and facilities, and the operations the shell, the capture
// list, the side panel, the editor and the agent tools call.
import { invoke, shellCall } from "../ipc";
import { defaultSaveFolder } from "../shell/settings";
import { FlowEngine, type FlowRun, type StepsOnceResult } from "./engine";
import { flowTimestamp } from "./helpers";
import { flowRunBlocker } from "./masking";
import type { FlowDefinition, FlowStep } from "./model";
import type { FlowPorts, FlowTrigger } from "./steps";

let showMessage: (text: string) => void = () => {};

export const applicationPorts: FlowPorts = {
  invoke: (cmd, args) => invoke(cmd, args),
  openExternalUrl: (url) => shellCall("opener.openUrl", { url }),
  defaultFolder: () => defaultSaveFolder(undefined),
  showMessage: (text) => showMessage(text),
};

let engine = new FlowEngine(applicationPorts);
let agentsMayUseFlows = false;

export function flowEngine(): FlowEngine {
  return engine;
}

export function resetFlowEngineForTesting(ports: FlowPorts = applicationPorts): FlowEngine {
  engine = new FlowEngine(ports);
  showMessage = () => {};
  return engine;
}

export function setShowMessageHandler(handler: ((text: string) => void) | null): void {
  showMessage = handler ?? (() => {});
}

export function setFlowRunListener(listener: ((run: FlowRun) => void) | null): void {
  engine.setListener(listener);
}

export function enqueueFlowRun(flow: FlowDefinition, trigger: FlowTrigger): FlowRun {
  return engine.enqueue(flow, trigger);
}

export function cancelFlowRun(runId: string): void {
  engine.cancel(runId);
}

export function cancelCaptureRuns(captureId: string): void {
  engine.cancelCapture(captureId);
}

export function flowEngineBusy(): boolean {
  return engine.busy();
}

export function getFlowRun(runId: string): FlowRun | undefined {
  return engine.getRun(runId);
}

export function runStepsOnce(steps: readonly FlowStep[], trigger: FlowTrigger): Promise<StepsOnceResult> {
  return engine.runStepsOnce(steps, trigger);
}

// Null when the flow may run, else why not.
export function runnableReason(flow: FlowDefinition): string | null {
  return flowRunBlocker(flow);
}

// The automatic flows of a new capture: one time stamp for all its runs, list order.
export function queueAutoFlowRuns(flows: readonly FlowDefinition[], captureId: string, image: string, at: Date): FlowRun[] {
  const timestamp = flowTimestamp(at);
  return flows
    .filter((f) => f.trigger.type === "auto" && flowRunBlocker(f) === null)
    .map((f) => engine.enqueue(f, { captureId, image, timestamp }));
}

export function setFlowsAvailableForAgents(on: boolean): void {
  agentsMayUseFlows = on;
}

export function flowsAvailableForAgents(): boolean {
  return agentsMayUseFlows;
}
