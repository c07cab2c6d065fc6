// The flows section of the side panel: a run button per manual flow, the way to My Flows, the
// pause switch of automatic flows, and the runs of the current capture with their results.
import { LoaderCircle, X, Zap } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { invoke } from "../../ipc";
import type { CaptureItem } from "../../capture/captureItem";
import { updateCapture } from "../../capture/captureList";
import { compositeCapture } from "../../editor/output";
import { translate } from "../../shell/i18n";
import { patchShellSettings, shellSettings, subscribeShellSettings } from "../../shell/settingsLoader";
import { writeSetting } from "../../shell/settings";
import { errorMessage, shellStatus, showError, subscribeShellStatus } from "../../shell/status";
import { useStore } from "../../shell/useStore";
import type { FlowRun } from "../engine";
import { setFlowsManagerOpen } from "../managerState";
import { MARK_SIGN, activeAutoFlowCount, keepActiveRuns, manualFlowsOffered, runDetail, runFlowOnCapture, runIsActive, runLabel, runMark } from "../quickFlows";
import { cancelFlowRun, enqueueFlowRun } from "../service";
import { useFlows } from "./FlowsButton";
import { IconText, SignIcon } from "./IconText";

const COPIED_MS = 1500;

function Spinner() {
  return <LoaderCircle size={12} className="qf-spin" aria-hidden="true" />;
}

function RunMark({ run }: { run: FlowRun }) {
  const mark = runMark(run);
  if (mark === "running") return <Spinner />;
  return <SignIcon sign={MARK_SIGN[mark]} />;
}

export function QuickFlowsBar({ capture }: { capture: CaptureItem | null }) {
  const flows = useFlows();
  const settings = useStore(subscribeShellSettings, shellSettings);
  const busy = useStore(subscribeShellStatus, shellStatus).busy;
  const [openRun, setOpenRun] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (copiedTimer.current) clearTimeout(copiedTimer.current);
  }, []);
  if (!settings?.flowsEnabled || !capture) return null;

  const runs = capture.flowRuns as unknown as FlowRun[];
  const manual = manualFlowsOffered(flows);
  const autoCount = activeAutoFlowCount(flows);
  const detail = runs.find((r) => r.runId === openRun && !runIsActive(r)) ?? null;

  const run = (flowId: string) => {
    const flow = flows.find((f) => f.flow_id === flowId);
    if (!flow) return;
    void runFlowOnCapture(flow, capture, {
      composite: (c) => compositeCapture(c as never),
      enqueue: enqueueFlowRun,
      showError,
      now: () => new Date(),
    });
  };
  const setAuto = (on: boolean) => {
    patchShellSettings({ flowsAutoEnabled: on });
    writeSetting("flowsAutoEnabled", on).catch(() => {});
  };
  const copy = async (text: string) => {
    try {
      await invoke("copy_text", { text });
      setCopied(true);
      if (copiedTimer.current) clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } catch (e) {
      showError(errorMessage(e));
    }
  };

  return (
    <div className="qf-root" aria-label={translate("panel.quickFlows")}>
      <div className="qf-label">
        <Zap size={13} aria-hidden="true" /> {translate("panel.quickFlows")}
      </div>
      <div className="qf-chips">
        {manual.map((f) => {
          const going = runs.some((r) => r.flowId === f.flow_id && runIsActive(r));
          return (
            <button
              type="button"
              key={f.flow_id}
              className="qf-chip qf-run"
              data-flow-id={f.flow_id}
              disabled={busy || going}
              title={f.description || translate("app.runFlowTitle", { name: f.name })}
              onClick={() => run(f.flow_id)}
            >
              {going ? <Spinner /> : <SignIcon sign="▶" />}
              {f.name}
            </button>
          );
        })}
        <button type="button" className="qf-chip qf-manage" title={translate("app.myFlowsTitle")} onClick={() => setFlowsManagerOpen(true)}>
          + {translate("panel.manageFlows")}
        </button>
      </div>
      {autoCount > 0 && (
        <label className="qf-auto" title={translate("app.autoFlowsPauseTitle")}>
          <input type="checkbox" checked={settings.flowsAutoEnabled} onChange={(e) => setAuto(e.target.checked)} />
          {translate("app.autoFlowsLabel", { count: autoCount })}
        </label>
      )}
      {runs.length > 0 && (
        <div className="qf-runs">
          {runs.map((r) => {
            const active = runIsActive(r);
            return (
              <div key={r.runId} className="qf-run-row" data-run-status={r.status}>
                <button
                  type="button"
                  className="qf-run-btn"
                  disabled={active}
                  title={active ? translate("app.flowRunTitle", { name: r.flowName }) : translate("flowRuns.detailTitle")}
                  onClick={() => setOpenRun((o) => (o === r.runId ? null : r.runId))}
                >
                  <RunMark run={r} /> {r.flowName}
                  {runLabel(r)}
                </button>
                {active && (
                  <button type="button" className="fe-icon qf-cancel" aria-label={translate("app.cancelRun")} title={translate("app.cancelRun")} onClick={() => cancelFlowRun(r.runId)}>
                    <X size={12} aria-hidden="true" />
                  </button>
                )}
              </div>
            );
          })}
          {runs.some((r) => !runIsActive(r)) && (
            <button
              type="button"
              className="qf-clear"
              title={translate("flowRuns.clearTitle")}
              onClick={() => {
                setOpenRun(null);
                updateCapture(capture.id, (c) => ({ ...c, flowRuns: keepActiveRuns(c.flowRuns) }));
              }}
            >
              {translate("flowRuns.clear")}
            </button>
          )}
        </div>
      )}
      {detail && <RunDetail run={detail} copied={copied} onCopy={copy} onClose={() => setOpenRun(null)} />}
    </div>
  );
}

function RunDetail({ run, copied, onCopy, onClose }: { run: FlowRun; copied: boolean; onCopy: (t: string) => void; onClose: () => void }) {
  const { status, content } = runDetail(run);
  return (
    <div className="qf-detail" data-run-detail={run.runId}>
      <div className="qf-detail-head">
        <strong>{run.flowName}</strong>
        <span className="qf-detail-status">{status}</span>
        {content && (
          <button type="button" className="qf-copy" onClick={() => onCopy(content)}>
            <IconText text={translate(copied ? "flowRuns.copied" : "flowRuns.copy")} />
          </button>
        )}
        <button type="button" className="fe-icon" aria-label={translate("common.close")} title={translate("common.close")} onClick={onClose}>
          <X size={12} aria-hidden="true" />
        </button>
      </div>
      <pre className="qf-detail-body">{content || translate("flowRuns.noOutput")}</pre>
    </div>
  );
}
