// The capture list's two flow hooks: the automatic runs of a new capture and the cancelling of
// the runs of captures that leave the list.
import type { FlowTrigger as CaptureTrigger } from "../capture/captureHooks";
import { showError, errorMessage } from "../shell/status";
import { cancelCaptureRuns, queueAutoFlowRuns } from "./service";
import { currentFlows, flowsLoaded, loadFlows } from "./store";

export function queueAutoFlows(trigger: CaptureTrigger): void {
  const at = new Date(trigger.timestamp);
  if (flowsLoaded()) {
    queueAutoFlowRuns(currentFlows(), trigger.captureId, trigger.image, at);
    return;
  }
  loadFlows()
    .then((list) => queueAutoFlowRuns(list, trigger.captureId, trigger.image, at))
    .catch((e) => showError(errorMessage(e)));
}

export function cancelFlowRunsOf(ids: readonly string[]): void {
  for (const id of ids) cancelCaptureRuns(id);
}
