// The visual flow editor: the flow's own fields, its steps with their fields from the catalogue,
// validation after every change, and the trial run of steps 1..n on the active capture.
import { ArrowDown, ArrowUp, Braces, Trash2, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { invoke } from "../../ipc";
import { compositeCapture } from "../../editor/output";
import { translate } from "../../shell/i18n";
import { STEP_TYPES, catalogText, fieldVisible, stepLabel, stepTypeEntry, type FlowStepField } from "../catalog";
import {
  addStep,
  deriveStepId,
  flowProblem,
  flowToSave,
  footerProblem,
  moveStep,
  objectToRows,
  offeredVariables,
  placeholderText,
  privacyWarningShown,
  removeStep,
  repeatedRows,
  rowsToObject,
  setStepName,
  stepDisplayName,
  stepsNeedingConfirmation,
  type KvRow,
} from "../editorModel";
import type { StepsOnceResult } from "../engine";
import { flowTimestamp } from "../helpers";
import { flowHasPendingTokens, isSecretName } from "../masking";
import type { FlowDefinition } from "../model";
import { runStepsOnce } from "../service";
import { IconText, SignIcon } from "./IconText";
import { errorMessage } from "../../shell/status";

export interface TestCapture {
  id: string;
  image: string;
  annotations: readonly unknown[];
}

const TRIAL_OUTPUT_CHARS = 400;

export function TemplateField({
  value,
  onChange,
  multiline,
  placeholder,
  variables,
  invalid,
  id,
}: {
  value: string;
  onChange: (v: string) => void;
  multiline: boolean;
  placeholder: string;
  variables: { name: string; label: string }[];
  invalid?: boolean;
  id?: string;
}) {
  const [menu, setMenu] = useState(false);
  const ref = useRef<HTMLInputElement & HTMLTextAreaElement>(null);
  const caret = useRef<{ start: number; end: number } | null>(null);
  const remember = () => {
    const el = ref.current;
    if (el) caret.current = { start: el.selectionStart ?? el.value.length, end: el.selectionEnd ?? el.value.length };
  };
  const insert = (name: string) => {
    const text = `{{${name}}}`;
    const at = caret.current ?? { start: value.length, end: value.length };
    const next = value.slice(0, at.start) + text + value.slice(at.end);
    onChange(next);
    setMenu(false);
    const pos = at.start + text.length;
    caret.current = { start: pos, end: pos };
    requestAnimationFrame(() => {
      const el = ref.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(pos, pos);
    });
  };
  const common = {
    id,
    ref,
    value,
    placeholder,
    className: invalid ? "fe-input fe-invalid" : "fe-input",
    onChange: (e: { target: { value: string } }) => onChange(e.target.value),
    onSelect: remember,
    onKeyUp: remember,
    onClick: remember,
  };
  return (
    <div className="fe-template">
      {multiline ? <textarea rows={3} {...common} /> : <input type="text" {...common} />}
      <button type="button" className="fe-var-btn" title={translate("flowEditor.insertVar")} aria-label={translate("flowEditor.insertVar")} onClick={() => setMenu(!menu)}>
        <Braces size={14} aria-hidden="true" />
      </button>
      {menu && (
        <ul className="fe-var-menu" role="menu" onMouseLeave={() => setMenu(false)}>
          {variables.map((v) => (
            <li key={v.name}>
              <button type="button" role="menuitem" onMouseDown={(e) => e.preventDefault()} onClick={() => insert(v.name)}>
                <code>{`{{${v.name}}}`}</code> — {v.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function KeyValueEditor({ value, onChange }: { value: unknown; onChange: (v: Record<string, string>) => void }) {
  const [rows, setRows] = useState<KvRow[]>(() => objectToRows(value));
  // Rebuilt from outside only when the object differs from what the rows stand for.
  useEffect(() => {
    const outside = JSON.stringify(value ?? {});
    if (outside !== JSON.stringify(rowsToObject(rows))) setRows(objectToRows(value));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [JSON.stringify(value ?? {})]);
  const change = (next: KvRow[]) => {
    setRows(next);
    onChange(rowsToObject(next));
  };
  const repeated = repeatedRows(rows);
  return (
    <div className="fe-kv">
      {rows.map((r, i) => (
        <div key={i} className={repeated[i] ? "fe-kv-row fe-kv-repeated" : "fe-kv-row"}>
          <input
            type="text"
            className="fe-input"
            placeholder={translate("flowEditor.kvName")}
            value={r.name}
            onChange={(e) => change(rows.map((x, j) => (j === i ? { ...x, name: e.target.value } : x)))}
          />
          <input
            type={isSecretName(r.name) ? "password" : "text"}
            className="fe-input"
            placeholder={translate("flowEditor.kvValue")}
            value={r.value}
            onChange={(e) => change(rows.map((x, j) => (j === i ? { ...x, value: e.target.value } : x)))}
          />
          <button type="button" className="fe-icon" aria-label={translate("flowEditor.kvRemove")} title={translate("flowEditor.kvRemove")} onClick={() => change(rows.filter((_x, j) => j !== i))}>
            <X size={14} aria-hidden="true" />
          </button>
          {repeated[i] && <div className="fe-kv-dup">{translate("flowEditor.kvDuplicate")}</div>}
        </div>
      ))}
      <button type="button" className="fe-kv-add" onClick={() => change([...rows, { name: "", value: "" }])}>
        {translate("flowEditor.kvAdd")}
      </button>
    </div>
  );
}

function StepField({
  field,
  config,
  onChange,
  invalid,
  variables,
  models,
}: {
  field: FlowStepField;
  config: Record<string, unknown>;
  onChange: (key: string, value: unknown) => void;
  invalid: boolean;
  variables: { name: string; label: string }[];
  models: string[];
}) {
  const v = config[field.key];
  const text = typeof v === "string" ? v : "";
  const ph = placeholderText(field.placeholder);
  const cls = invalid ? "fe-input fe-invalid" : "fe-input";
  let control;
  switch (field.type) {
    case "template":
    case "textarea":
      control = <TemplateField value={text} onChange={(x) => onChange(field.key, x)} multiline={field.type === "textarea"} placeholder={ph} variables={variables} invalid={invalid} />;
      break;
    case "text":
      control = <input type="text" className={cls} value={text} placeholder={ph} onChange={(e) => onChange(field.key, e.target.value)} />;
      break;
    case "model-select": {
      const listId = `fe-models-${field.key}`;
      control = (
        <>
          <input
            type="text"
            className={cls}
            list={listId}
            value={text}
            placeholder={translate(models.length > 0 ? "flowEditor.placeholderModel" : "flowEditor.placeholderModelFallback")}
            onChange={(e) => onChange(field.key, e.target.value)}
          />
          <datalist id={listId}>
            {models.map((m) => (
              <option key={m} value={m} />
            ))}
          </datalist>
        </>
      );
      break;
    }
    case "number":
      control = (
        <input
          type="number"
          className={cls}
          min={field.min}
          max={field.max}
          step={field.step}
          placeholder={ph}
          value={typeof v === "number" ? String(v) : typeof v === "string" ? v : ""}
          onChange={(e) => onChange(field.key, e.target.value === "" ? undefined : Number(e.target.value))}
        />
      );
      break;
    case "select":
      control = (
        <select className={cls} value={typeof v === "string" ? v : String(field.default ?? "")} onChange={(e) => onChange(field.key, e.target.value)}>
          {(field.options ?? []).map((o) => (
            <option key={o.value} value={o.value}>
              {catalogText(o.label)}
            </option>
          ))}
        </select>
      );
      break;
    case "checkbox":
      control = <input type="checkbox" checked={v === undefined ? field.default === true : v === true} onChange={(e) => onChange(field.key, e.target.checked)} />;
      break;
    case "headers-map":
      control = <KeyValueEditor value={v} onChange={(x) => onChange(field.key, x)} />;
      break;
  }
  return (
    <div className={invalid ? "fe-field fe-field-invalid" : "fe-field"} data-field={field.key}>
      <label>
        {catalogText(field.label)}
        {field.required ? translate("flowEditor.fieldRequired") : ""}
      </label>
      {control}
      {field.help && <small className="fe-help">{catalogText(field.help)}</small>}
    </div>
  );
}

interface TrialState {
  n: number;
  result: StepsOnceResult;
}

export function FlowEditor({
  flow,
  isNew,
  onSave,
  onCancel,
  testCapture,
}: {
  flow: FlowDefinition;
  isNew: boolean;
  onSave: (flow: FlowDefinition) => void;
  onCancel: () => void;
  testCapture: TestCapture | null;
}) {
  const initialText = useMemo(() => JSON.stringify(flow), [flow]);
  const [work, setWork] = useState<FlowDefinition>(() => structuredClone(flow));
  const nextKey = useRef(0);
  const [keys, setKeys] = useState<number[]>(() => flow.steps.map(() => nextKey.current++));
  const [showProblems, setShowProblems] = useState(!isNew);
  const [models, setModels] = useState<string[]>([]);
  const [trialRunning, setTrialRunning] = useState(false);
  const [trial, setTrial] = useState<TrialState | null>(null);
  const [confirmAt, setConfirmAt] = useState<number | null>(null);
  const [armedAt, setArmedAt] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    invoke<{ models?: { name?: unknown }[] } | null>("ollama_status", {})
      .then((s) => {
        if (!live) return;
        const names = (Array.isArray(s?.models) ? s.models : []).map((m) => m?.name).filter((n): n is string => typeof n === "string");
        setModels(names);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  const workText = JSON.stringify(work);
  const armed = armedAt !== null && armedAt === workText;
  const problem = flowProblem(work);
  const shown = showProblems ? problem : null;

  const edit = (next: FlowDefinition, clearTrial = false) => {
    setWork(next);
    setConfirmAt(null);
    if (clearTrial) setTrial(null);
  };
  const setConfig = (index: number, key: string, value: unknown) => {
    edit({
      ...work,
      steps: work.steps.map((s, i) => {
        if (i !== index) return s;
        const config = { ...s.config };
        if (value === undefined) delete config[key];
        else config[key] = value;
        return { ...s, config };
      }),
    });
  };

  const cancel = () => {
    if (workText === initialText || armed) {
      onCancel();
      return;
    }
    setArmedAt(workText);
  };

  const save = () => {
    if (problem) {
      setShowProblems(true);
      return;
    }
    onSave(flowToSave(work));
  };

  const runTrial = async (n: number, confirmed: boolean) => {
    if (!testCapture || trialRunning) return;
    if (!confirmed && stepsNeedingConfirmation(work.steps, n).length > 0) {
      setConfirmAt(n);
      return;
    }
    setConfirmAt(null);
    setTrial(null);
    setTrialRunning(true);
    let result: StepsOnceResult;
    try {
      const image = await compositeCapture({ image: testCapture.image, annotations: testCapture.annotations as never });
      result = await runStepsOnce(work.steps.slice(0, n), { captureId: testCapture.id, image, timestamp: flowTimestamp() });
    } catch (e) {
      result = { outputs: [], error: errorMessage(e) };
    }
    setTrialRunning(false);
    setTrial({ n, result });
  };

  return (
    <div className="fe-root" data-flow-editor={isNew ? "new" : "edit"}>
      <div className="fe-head">
        <h3>{translate(isNew ? "flowEditor.titleNew" : "flowEditor.titleEdit")}</h3>
        <button
          type="button"
          className={armed ? "fe-icon fe-armed" : "fe-icon"}
          aria-label={translate(armed ? "flowEditor.discardTitle" : "flowEditor.cancelTitle")}
          title={translate(armed ? "flowEditor.discardTitle" : "flowEditor.cancelTitle")}
          onClick={cancel}
        >
          <X size={16} aria-hidden="true" />
        </button>
      </div>
      <div className="fe-body">
        <div className="fe-flow-fields">
          <div className="fe-field">
            <label htmlFor="fe-name">
              {translate("flowEditor.labelName")}
              {translate("flowEditor.fieldRequired")}
            </label>
            <input id="fe-name" type="text" className="fe-input" value={work.name} onChange={(e) => edit({ ...work, name: e.target.value })} />
          </div>
          <div className="fe-field">
            <label htmlFor="fe-desc">{translate("flowEditor.labelDescription")}</label>
            <input
              id="fe-desc"
              type="text"
              className="fe-input"
              value={work.description ?? ""}
              onChange={(e) => {
                const next: FlowDefinition = { ...work, description: e.target.value };
                if (e.target.value === "") delete next.description;
                edit(next);
              }}
            />
          </div>
          <div className="fe-field">
            <label htmlFor="fe-trigger">{translate("flowEditor.labelTrigger")}</label>
            <select id="fe-trigger" className="fe-input" value={work.trigger.type} onChange={(e) => edit({ ...work, trigger: { type: e.target.value === "auto" ? "auto" : "manual" } })}>
              <option value="manual">{translate("flowEditor.triggerManual")}</option>
              <option value="auto">{translate("flowEditor.triggerAuto")}</option>
            </select>
          </div>
          <label className="fe-check">
            <input type="checkbox" data-field="active" checked={work.active} onChange={(e) => edit({ ...work, active: e.target.checked })} />
            {translate("flowEditor.labelActive")}
          </label>
        </div>

        <h4>{translate("flowEditor.stepsTitle")}</h4>
        {work.steps.length === 0 && <p className="fe-empty">{translate("flowEditor.stepsEmpty")}</p>}
        {work.steps.map((step, i) => {
          const entry = stepTypeEntry(step.type);
          const variables = offeredVariables(work.steps, i);
          const stepProblem = shown && shown.stepIndex === i ? shown : null;
          const outputs = trial?.result.outputs ?? [];
          const inTrial = trial !== null && i < trial.n;
          const out = inTrial ? outputs[i] : undefined;
          const failedHere = inTrial && trial?.result.error && outputs.length === i;
          const stoppedHere = inTrial && trial?.result.note && outputs.length === i + 1;
          const confirmSteps = confirmAt === i + 1 ? stepsNeedingConfirmation(work.steps, i + 1) : [];
          return (
            <section key={keys[i]} className={stepProblem ? "fe-step fe-step-invalid" : "fe-step"} data-step-index={i} data-step-type={step.type}>
              <div className="fe-step-head">
                <span className="fe-step-n">{i + 1}</span>
                <input
                  type="text"
                  className="fe-input fe-step-name"
                  placeholder={stepLabel(step.type)}
                  title={translate("flowEditor.stepVarTitle", { var: `{{${step.id}.output}}` })}
                  value={step.name ?? ""}
                  onChange={(e) => edit(setStepName(work, i, e.target.value))}
                  onBlur={() => {
                    const next = deriveStepId(work, i);
                    if (next !== work) edit(next, true);
                    else setTrial(null);
                  }}
                />
                {step.name && <span className="fe-badge">{stepLabel(step.type)}</span>}
                <button type="button" className="fe-icon" disabled={i === 0} aria-label={translate("flowEditor.stepUp")} title={translate("flowEditor.stepUp")} onClick={() => {
                  edit(moveStep(work, i, -1), true);
                  setKeys((k) => { const n = [...k]; [n[i - 1], n[i]] = [n[i], n[i - 1]]; return n; });
                }}>
                  <ArrowUp size={14} aria-hidden="true" />
                </button>
                <button type="button" className="fe-icon" disabled={i === work.steps.length - 1} aria-label={translate("flowEditor.stepDown")} title={translate("flowEditor.stepDown")} onClick={() => {
                  edit(moveStep(work, i, 1), true);
                  setKeys((k) => { const n = [...k]; [n[i + 1], n[i]] = [n[i], n[i + 1]]; return n; });
                }}>
                  <ArrowDown size={14} aria-hidden="true" />
                </button>
                <button type="button" className="fe-icon" aria-label={translate("flowEditor.stepRemove")} title={translate("flowEditor.stepRemove")} onClick={() => {
                  edit(removeStep(work, i), true);
                  setKeys((k) => k.filter((_x, j) => j !== i));
                }}>
                  <Trash2 size={14} aria-hidden="true" />
                </button>
              </div>
              <p className="fe-step-desc">
                {catalogText(entry.description)} {translate("flowEditor.stepOutputLabel")} <code>{`{{${step.id}.output}}`}</code>
              </p>
              {entry.fields
                .filter((f) => fieldVisible(f, step.config))
                .map((f) => (
                  <StepField
                    key={f.key}
                    field={f}
                    config={step.config}
                    invalid={!!stepProblem && stepProblem.field === f.key}
                    onChange={(key, value) => setConfig(i, key, value)}
                    variables={variables}
                    models={models}
                  />
                ))}
              {stepProblem && <p className="fe-problem" role="alert"><SignIcon sign="⚠" />{stepProblem.message}</p>}
              <div className="fe-trial">
                <button
                  type="button"
                  className="fe-trial-btn"
                  disabled={!testCapture || trialRunning}
                  title={testCapture ? translate("flowEditor.dryRunTitle", { n: i + 1 }) : translate("flowEditor.dryRunTitleNoCapture")}
                  onClick={() => void runTrial(i + 1, false)}
                >
                  {trialRunning ? translate("flowEditor.dryRunning") : <IconText text={translate("flowEditor.dryRunBtn")} />}
                </button>
                {confirmSteps.length > 0 && (
                  <div className="fe-confirm" role="alert">
                    <span><SignIcon sign="⚠" />{translate("flowEditor.dryRunConfirm", { steps: confirmSteps.map(stepDisplayName).join(", ") })}</span>
                    <button type="button" className="fe-confirm-run" onClick={() => void runTrial(i + 1, true)}>
                      {translate("flowEditor.dryRunConfirmBtn")}
                    </button>
                    <button type="button" onClick={() => setConfirmAt(null)}>
                      {translate("common.cancel")}
                    </button>
                  </div>
                )}
                {out && (
                  <pre className="fe-trial-out" title={out.output}>
                    <SignIcon sign="✓" />
                    {out.output.slice(0, TRIAL_OUTPUT_CHARS)}
                  </pre>
                )}
                {failedHere && <pre className="fe-trial-err"><SignIcon sign="⚠" />{trial?.result.error}</pre>}
                {stoppedHere && <p className="fe-trial-note">{translate("flowEditor.dryRunStopped", { reason: trial?.result.note ?? "" })}</p>}
              </div>
            </section>
          );
        })}
        <div className="fe-add">
          <span>{translate("flowEditor.addStep")}</span>
          {STEP_TYPES.map((t) => (
            <button type="button" key={t} data-add-step={t} onClick={() => {
              edit(addStep(work, t), true);
              setKeys((k) => [...k, nextKey.current++]);
            }}>
              + {stepLabel(t)}
            </button>
          ))}
        </div>
      </div>
      <div className="fe-foot">
        {shown && <p className="fe-foot-problem" role="alert"><IconText text={footerProblem(shown)} /></p>}
        {privacyWarningShown(work) && <p className="fe-notice fe-privacy"><IconText text={translate("flowEditor.privacyAuto")} /></p>}
        {flowHasPendingTokens(work) && <p className="fe-notice"><IconText text={translate("flowEditor.pendingTokensWarning")} /></p>}
        {armed && <p className="fe-notice">{translate("flowEditor.discardHint")}</p>}
        <div className="fe-foot-buttons">
          <button type="button" className={armed ? "fe-cancel fe-armed" : "fe-cancel"} onClick={cancel}>
            {translate(armed ? "flowEditor.discardConfirmBtn" : "common.cancel")}
          </button>
          <button type="button" className="fe-save primary" disabled={!!shown} onClick={save}>
            {translate("flowEditor.save")}
          </button>
        </div>
      </div>
    </div>
  );
}
