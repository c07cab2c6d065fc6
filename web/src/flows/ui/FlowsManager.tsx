// The My Flows panel: the flow list with its switches, import and export (masked), duplicate and
// delete (two clicks), the recipes and the guide; the editor takes the panel's place while open.
import { ArrowRight, BookOpen, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { invoke } from "../../ipc";
import { closeOnEscape } from "../../preferences/closeOnEscape";
import { translate } from "../../shell/i18n";
import { stepLabel } from "../catalog";
import { exportFlowJson, flowHasPendingTokens } from "../masking";
import { newFlowId, type FlowDefinition } from "../model";
import { flowRecipes, newFlowDraft } from "../recipes";
import { duplicateFlow, importFlows, quarantinedFlows } from "../store";
import { FlowEditor, type TestCapture } from "./FlowEditor";
import { FlowsGuide } from "./FlowsGuide";
import { IconText, SignIcon } from "./IconText";
import { errorMessage } from "../../shell/status";

const NOTICE_MS = 2500;

type Change = (change: (old: readonly FlowDefinition[]) => FlowDefinition[]) => void;

// A step in the list: its name and, beside it, what it really is, so that an imported flow
// cannot pass a webhook off as "Copy".
export function stepSummary(step: FlowDefinition["steps"][number]): string {
  const label = stepLabel(step.type);
  return step.name ? `${step.name} (${label})` : label;
}

export function FlowsManager({
  onClose,
  flows,
  change,
  testCapture,
}: {
  onClose: () => void;
  flows: readonly FlowDefinition[];
  change: Change;
  testCapture: TestCapture | null;
}) {
  const [importOpen, setImportOpen] = useState(false);
  const [importText, setImportText] = useState("");
  const [importError, setImportError] = useState("");
  const [notice, setNotice] = useState("");
  const [error, setError] = useState("");
  const [armedDelete, setArmedDelete] = useState<string | null>(null);
  const [guide, setGuide] = useState(false);
  const [editing, setEditing] = useState<{ flow: FlowDefinition; isNew: boolean } | null>(null);
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (guide || editing) return;
    return closeOnEscape(onClose);
  }, [guide, editing, onClose]);
  useEffect(() => () => {
    if (noticeTimer.current) clearTimeout(noticeTimer.current);
  }, []);

  const showNotice = (text: string) => {
    setNotice(text);
    if (noticeTimer.current) clearTimeout(noticeTimer.current);
    noticeTimer.current = setTimeout(() => setNotice(""), NOTICE_MS);
  };

  const doImport = () => {
    let imported: FlowDefinition[];
    try {
      imported = importFlows(importText, flows);
    } catch (e) {
      setImportError(errorMessage(e));
      return;
    }
    change((old) => {
      const taken = new Set(old.map((f) => f.flow_id));
      const added = imported.map((f) => (taken.has(f.flow_id) ? { ...f, flow_id: newFlowId() } : f));
      return [...old, ...added];
    });
    setImportText("");
    setImportError("");
    setImportOpen(false);
    const pending = imported.filter(flowHasPendingTokens).length;
    let text = translate("flows.importedOk", { count: imported.length });
    if (pending > 0) text += ` ${translate("flows.importedPending", { pending })}`;
    showNotice(text);
  };

  const doExport = async (flow: FlowDefinition) => {
    try {
      await invoke("copy_text", { text: exportFlowJson(flow) });
      setError("");
      showNotice(translate("flows.exported", { name: flow.name }));
    } catch (e) {
      setError(translate("flows.exportFailed", { name: flow.name, error: errorMessage(e) }));
    }
  };

  const saveEdited = (flow: FlowDefinition) => {
    change((old) => {
      const i = old.findIndex((f) => f.flow_id === flow.flow_id);
      return i < 0 ? [...old, flow] : old.map((f, j) => (j === i ? flow : f));
    });
    setEditing(null);
    showNotice(translate("flows.saved", { name: flow.name }));
  };

  const quarantine = quarantinedFlows();
  return (
    <div className="modal-backdrop" onClick={() => (editing ? undefined : onClose())}>
      <div className="fl-dialog fl-manager" role="dialog" aria-modal="true" aria-label={translate("flows.title")} onClick={(e) => e.stopPropagation()}>
        {editing ? (
          <FlowEditor flow={editing.flow} isNew={editing.isNew} onSave={saveEdited} onCancel={() => setEditing(null)} testCapture={testCapture} />
        ) : (
          <>
            <div className="fl-head">
              <h2>{translate("flows.title")}</h2>
              <button type="button" className="fl-guide-btn" title={translate("flows.helpTitle")} onClick={() => setGuide(true)}>
                <BookOpen size={14} aria-hidden="true" />
                {translate("flows.helpTitle")}
              </button>
              <button type="button" className="fe-icon fl-close" aria-label={translate("common.close")} title={translate("common.close")} onClick={onClose}>
                <X size={16} aria-hidden="true" />
              </button>
            </div>
            <div className="fl-body">
              <p className="fl-intro">{translate("flows.intro")}</p>
              {notice && <p className="fl-notice"><SignIcon sign="✓" />{notice}</p>}
              {error && <p className="fl-error" role="alert"><SignIcon sign="⚠" />{error}</p>}
              {quarantine.length > 0 && (
                <div className="fl-error fl-quarantine">
                  <p>{translate("flows.quarantined")}</p>
                  {quarantine.map((q, i) => (
                    <div key={i}>{`· ${q.name}: ${q.reason}`}</div>
                  ))}
                </div>
              )}
              {importOpen ? (
                <div className="fl-import">
                  <textarea rows={8} className="fe-input" placeholder={translate("flows.importPlaceholder")} value={importText} onChange={(e) => setImportText(e.target.value)} />
                  {importError && <p className="fl-error" role="alert"><SignIcon sign="⚠" />{importError}</p>}
                  <div className="fl-row-buttons">
                    <button type="button" className="primary fl-import-go" disabled={importText.trim() === ""} onClick={doImport}>
                      {translate("flows.import")}
                    </button>
                    <button type="button" onClick={() => (setImportOpen(false), setImportError(""))}>
                      {translate("common.cancel")}
                    </button>
                  </div>
                </div>
              ) : (
                <>
                  <div className="fl-row-buttons">
                    <button type="button" className="fl-new" onClick={() => setEditing({ flow: newFlowDraft(), isNew: true })}>
                      {translate("flows.newFlow")}
                    </button>
                    <button type="button" className="fl-import-open" onClick={() => setImportOpen(true)}>
                      {translate("flows.importJson")}
                    </button>
                  </div>
                  <div className="fl-recipes">
                    <span>{translate("flows.recipes")}</span>
                    {flowRecipes.map((r) => (
                      <button type="button" key={r.label} className="fl-chip" data-recipe={r.label} title={translate("flows.recipeTitle")} onClick={() => setEditing({ flow: r.make(), isNew: true })}>
                        {translate(r.label)}
                      </button>
                    ))}
                  </div>
                </>
              )}
              {flows.length === 0 ? (
                <p className="fl-empty">{translate("flows.empty")}</p>
              ) : (
                <ul className="fl-list">
                  {flows.map((f) => {
                    const pending = flowHasPendingTokens(f);
                    return (
                      <li key={f.flow_id} className="fl-item" data-flow-id={f.flow_id}>
                        <input
                          type="checkbox"
                          className="fl-toggle"
                          checked={f.active}
                          disabled={pending && !f.active}
                          title={translate(pending ? "flows.pendingToggleTitle" : f.active ? "flows.toggleDeactivate" : "flows.toggleActivate")}
                          aria-label={translate(f.active ? "flows.toggleDeactivate" : "flows.toggleActivate")}
                          onChange={(e) => {
                            const active = e.target.checked;
                            change((old) => old.map((x) => (x.flow_id === f.flow_id ? { ...x, active } : x)));
                          }}
                        />
                        <div className="fl-item-main">
                          <div className="fl-item-title">
                            <strong className="fl-name">{f.name}</strong>
                            <span className="fl-badge" title={translate(f.trigger.type === "auto" ? "flows.triggerAutoTitle" : "flows.triggerManualTitle")}>
                              {translate(f.trigger.type === "auto" ? "flows.badgeAuto" : "flows.badgeManual")}
                            </span>
                            {pending && (
                              <span className="fl-badge fl-badge-pending" title={translate("flows.pendingTitle")}>
                                <IconText text={translate("flows.badgePending")} />
                              </span>
                            )}
                          </div>
                          <div className="fl-steps">
                            {f.steps.map((st, k) => (
                              <span key={k} className="fl-step">
                                {k > 0 && <ArrowRight size={12} className="fl-step-arrow" aria-hidden="true" />}
                                {stepSummary(st)}
                              </span>
                            ))}
                          </div>
                          {f.description && <div className="fl-desc">{f.description}</div>}
                        </div>
                        <div className="fl-item-buttons">
                          <button type="button" className="fl-edit" title={translate("flows.editTitle")} onClick={() => setEditing({ flow: f, isNew: false })}>
                            {translate("flows.edit")}
                          </button>
                          <button type="button" className="fl-export" title={translate("flows.exportTitle")} onClick={() => void doExport(f)}>
                            {translate("flows.export")}
                          </button>
                          <button type="button" className="fl-duplicate" onClick={() => change((old) => [...old, duplicateFlow(f)])}>
                            {translate("flows.duplicate")}
                          </button>
                          <button
                            type="button"
                            className={armedDelete === f.flow_id ? "fl-delete fl-armed" : "fl-delete"}
                            onBlur={() => setArmedDelete((a) => (a === f.flow_id ? null : a))}
                            onClick={() => {
                              if (armedDelete !== f.flow_id) {
                                setArmedDelete(f.flow_id);
                                return;
                              }
                              setArmedDelete(null);
                              change((old) => old.filter((x) => x.flow_id !== f.flow_id));
                            }}
                          >
                            {translate(armedDelete === f.flow_id ? "flows.deleteConfirm" : "flows.delete")}
                          </button>
                        </div>
                      </li>
                    );
                  })}
                </ul>
              )}
            </div>
          </>
        )}
      </div>
      {guide && <FlowsGuide onClose={() => setGuide(false)} />}
    </div>
  );
}
