// Puts the flows into the main window: the flow list the settings loader loads, the engine's
// busy flag for the update policy, the automatic runs of new captures and the cancelling of the
// runs of captures that leave the list, and the run records on their captures.
import { setCaptureHooks } from "../capture/captureHooks";
import { updateCapture } from "../capture/captureList";
import { translate } from "../shell/i18n";
import { setShellServices } from "../shell/services";
import { showError, showStatus, showToast } from "../shell/status";
import type { FlowRun } from "./engine";
import { cancelFlowRunsOf, queueAutoFlows } from "./hooks";
import { flowEngineBusy, setFlowRunListener, setFlowsAvailableForAgents, setShowMessageHandler } from "./service";
import { loadFlows } from "./store";

// How long a show-message step's notice stays.
const SHOW_MESSAGE_MS = 7000;

let installed = false;

// The run on its capture (replacing the record of the same run), and its end on the status line.
export function showRunOnCapture(run: FlowRun): void {
  updateCapture(run.captureId, (c) => {
    const i = c.flowRuns.findIndex((r) => r.runId === run.runId);
    const flowRuns = i >= 0 ? c.flowRuns.map((r, j) => (j === i ? { ...run } : r)) : [...c.flowRuns, { ...run }];
    return { ...c, flowRuns };
  });
  if (run.status === "done") showStatus(translate("app.statusFlowDone", { name: run.flowName }));
  if (run.status === "error") {
    showError(translate("app.errorFlowFailed", { name: run.flowName, error: run.error.split(/\n\s*\n/)[0] }));
  }
}

export function installFlows(): void {
  if (installed) return;
  installed = true;
  setFlowRunListener(showRunOnCapture);
  setShowMessageHandler((text) => showToast(text, SHOW_MESSAGE_MS));
  setCaptureHooks({ queueAutoFlows, cancelFlowRuns: cancelFlowRunsOf });
  setShellServices({
    loadFlows: () => loadFlows(),
    flowRunPending: () => flowEngineBusy(),
    setFlowsAvailableForAgents,
  });
}
