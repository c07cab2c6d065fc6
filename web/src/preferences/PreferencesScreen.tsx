// The Preferences panel over the right-hand side of the main window: six tabs of controls, each
// bound to one settings key.
import { Circle, CircleCheck, Sparkles, TriangleAlert, X } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { translate, type TextKey } from "../shell/i18n";
import { DEFAULT_OLLAMA_HOST } from "../shell/settings";
import { useLanguage } from "../shell/useLanguage";
import { useStore } from "../shell/useStore";
import { agentClients, agentConnectionText, type AgentClient } from "./agentServices";
import { closeOnEscape } from "./closeOnEscape";
import { formatModelSize } from "./format";
import {
  PREFERENCE_TABS,
  PreferencesModel,
  type EditedKey,
  type PreferencesDeps,
  type PreferencesTab,
  type PreferenceValues,
} from "./model";
import "./preferences.css";

const TAB_LABELS: Record<PreferencesTab, TextKey> = {
  general: "settings.tabGeneral",
  ai: "settings.tabAi",
  capture: "settings.tabCapture",
  save: "settings.tabSave",
  webhook: "settings.tabWebhook",
  extras: "settings.tabExtras",
};

const REMOTE_OLLAMA_EXAMPLE = "http://192.168.1.50:11434";

type BoolKey = { [K in EditedKey]: PreferenceValues[K] extends boolean ? K : never }[EditedKey];

function Check({
  model,
  k,
  label,
  hint,
  disabled,
}: {
  model: PreferencesModel;
  k: BoolKey;
  label: ReactNode;
  hint?: ReactNode;
  disabled?: boolean;
}) {
  const checked = model.get().values[k];
  return (
    <label className={`prefs-check${disabled ? " is-disabled" : ""}`}>
      <input
        type="checkbox"
        data-setting={k}
        checked={checked}
        disabled={disabled}
        onChange={(e) => void model.change(k, e.currentTarget.checked)}
      />
      <span>
        <span className="prefs-check-label">{label}</span>
        {hint !== undefined && <span className="prefs-hint">{hint}</span>}
      </span>
    </label>
  );
}

type StringKey = { [K in EditedKey]: PreferenceValues[K] extends string ? K : never }[EditedKey];

// A one-line text setting: typing changes only the field, leaving it hands the text to `onLeave`,
// which cleans and writes it.
function TextSetting({
  model,
  k,
  placeholder,
  secret,
  onLeave,
}: {
  model: PreferencesModel;
  k: StringKey;
  placeholder: string;
  secret?: boolean;
  onLeave: (text: string) => unknown;
}) {
  return (
    <input
      type={secret ? "password" : "text"}
      data-setting={k}
      spellCheck={false}
      autoComplete={secret ? "off" : undefined}
      placeholder={placeholder}
      value={model.get().values[k]}
      onChange={(e) => model.type(k, e.currentTarget.value)}
      onBlur={(e) => void onLeave(e.currentTarget.value)}
    />
  );
}

function Section({ title, children, titleExtra }: { title: string; children: ReactNode; titleExtra?: ReactNode }) {
  return (
    <section className="prefs-section">
      <div className="prefs-section-title">
        <h3>{title}</h3>
        {titleExtra}
      </div>
      {children}
    </section>
  );
}

function Sub({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="prefs-sub">
      <h4>{title}</h4>
      {children}
    </div>
  );
}

function GeneralTab({ model }: { model: PreferencesModel }) {
  const v = model.get().values;
  return (
    <Section title={translate("settings.languageTitle")}>
      <label className="prefs-field">
        <span>{translate("settings.languageLabel")}</span>
        <select
          data-setting="language"
          value={v.language}
          onChange={(e) => void model.change("language", e.currentTarget.value)}
        >
          <option value="auto">{translate("settings.languageAuto")}</option>
          <option value="es">Español</option>
          <option value="en">English</option>
        </select>
        <span className="prefs-hint">{translate("settings.languageAutoHint")}</span>
      </label>
      <Sub title={translate("settings.themeTitle")}>
        <select data-setting="theme" value={v.theme} onChange={(e) => void model.change("theme", e.currentTarget.value)}>
          <option value="system">{translate("settings.themeSystem")}</option>
          <option value="dark">{translate("settings.themeDark")}</option>
          <option value="light">{translate("settings.themeLight")}</option>
        </select>
      </Sub>
      <Sub title={translate("settings.startupTitle")}>
        <Check model={model} k="autostart" label={translate("settings.autostartLabel")} hint={translate("settings.autostartHint")} />
      </Sub>
      <Sub title={translate("settings.updatesTitle")}>
        <Check
          model={model}
          k="autoUpdate"
          label={translate("settings.autoUpdateLabel")}
          hint={translate("settings.autoUpdateHint", { metered: translate("settings.meteredWin") })}
        />
      </Sub>
    </Section>
  );
}

function AiTab({ model }: { model: PreferencesModel }) {
  const s = model.get();
  const v = s.values;
  const running = s.ollama?.running === true;
  const models = s.ollama?.models ?? [];
  return (
    <>
      <Section title={translate("settings.nativeOcrTitle")}>
        {s.ocrEngine ? (
          <Check
            model={model}
            k="nativeOcr"
            label={
              <>
                {translate("settings.nativeOcrUseBefore")}
                <b>{s.ocrEngine}</b>
                {translate("settings.nativeOcrUseAfter")}
              </>
            }
            hint={translate("settings.nativeOcrHint")}
          />
        ) : (
          <p className="prefs-hint">{translate("settings.nativeOcrNotFound")}</p>
        )}
      </Section>
      <Section
        title={translate("settings.ollamaTitle")}
        titleExtra={
          <button type="button" disabled={s.refreshing} onClick={() => void model.refreshOllama(v.ollamaHost)}>
            {translate(s.refreshing ? "settings.ollamaRefreshing" : "settings.ollamaRefresh")}
          </button>
        }
      >
        <label className="prefs-field">
          <span>{translate("settings.ollamaHostLabel")}</span>
          <TextSetting model={model} k="ollamaHost" placeholder={DEFAULT_OLLAMA_HOST} onLeave={(t) => model.leaveHost(t)} />
        </label>
        <p className="prefs-hint">
          {translate("settings.ollamaHostHintBefore")}
          <code>{DEFAULT_OLLAMA_HOST}</code>
          {translate("settings.ollamaHostHintAfter")}
          <code>{REMOTE_OLLAMA_EXAMPLE}</code>
          {translate("settings.ollamaHostHintEnd")}
        </p>
        <p className="prefs-status">
          <span className={`prefs-dot ${running ? "is-on" : "is-off"}`} />
          {running
            ? translate("settings.ollamaRunning", { n: models.length })
            : translate("settings.ollamaNotDetected", { host: v.ollamaHost })}
        </p>
        {!running && s.ollama?.error && (
          <p className="prefs-hint" role="status">
            {translate("settings.ollamaErrorDetail", { error: s.ollama.error })}
          </p>
        )}
        {!running && (
          <p className="prefs-hint">
            {translate("settings.ollamaStartHintBefore")}
            <code>ollama serve</code>
            {translate("settings.ollamaStartHintMiddle")}
            <code>ollama pull llama3.2-vision</code>
            {translate("settings.ollamaStartHintEnd")}
          </p>
        )}
        {running && models.length > 0 && (
          <>
            <p className="prefs-hint">{withSparkles(translate("settings.ollamaModelPickHint"))}</p>
            <div className="prefs-models">
              {models.map((m) => (
                <label key={m.name} className="prefs-model">
                  <input
                    type="radio"
                    name="visionModel"
                    checked={m.name === v.visionModel}
                    onChange={() => void model.change("visionModel", m.name)}
                  />
                  <span>
                    {m.supports_vision && (
                      <span className="prefs-vision" title={translate("settings.ollamaVisionTitle")}>
                        <Sparkles size={14} aria-label={translate("settings.ollamaVisionTitle")} />{" "}
                      </span>
                    )}
                    {m.name}
                  </span>
                  <span className="prefs-hint">{formatModelSize(m.size)}</span>
                </label>
              ))}
            </div>
          </>
        )}
      </Section>
      <Section title={translate("settings.promptTitle")}>
        <p className="prefs-hint">{translate("settings.promptHint")}</p>
        <textarea
          rows={4}
          data-setting="defaultPrompt"
          value={v.defaultPrompt}
          onChange={(e) => model.type("defaultPrompt", e.currentTarget.value)}
          onBlur={(e) => void model.leavePrompt(e.currentTarget.value)}
        />
      </Section>
    </>
  );
}

function CaptureTab({ model }: { model: PreferencesModel }) {
  return (
    <Section title={translate("settings.captureTitle")}>
      <Check model={model} k="hideOnCapture" label={translate("settings.hideOnCaptureLabel")} hint={translate("settings.hideOnCaptureHint")} />
      <Check
        model={model}
        k="regionLegacy"
        label={translate("settings.captureClassicLabel")}
        hint={
          <>
            {translate("settings.captureClassicHintBefore")}
            <code> screencapture</code>
            {translate("settings.captureClassicHintAfter")}
            <code>MIT-SHM</code>
            {translate("settings.captureClassicHintEnd")}
          </>
        }
      />
    </Section>
  );
}

function SaveTab({ model }: { model: PreferencesModel }) {
  const s = model.get();
  const v = s.values;
  return (
    <Section title={translate("settings.saveTitle")}>
      <div className="prefs-field">
        <span>{translate("settings.saveFolderLabel")}</span>
        <div className="prefs-folder">
          <code className="prefs-path" title={s.saveFolderShown}>
            {s.saveFolderShown}
            {!v.saveFolder && translate("settings.saveFolderDefault")}
          </code>
          <button type="button" onClick={() => void model.pickSaveFolder()}>
            {translate("settings.saveFolderPick")}
          </button>
        </div>
      </div>
      <Check model={model} k="autoSave" label={translate("settings.autoSaveLabel")} hint={translate("settings.autoSaveHint")} />
      <Check model={model} k="nameWithSource" label={translate("settings.nameWithSourceLabel")} hint={translate("settings.nameWithSourceHint")} />
      <Check model={model} k="recoverUnsaved" label={translate("settings.recoverUnsavedLabel")} hint={translate("settings.recoverUnsavedHint")} />
      <Check model={model} k="copyOnCapture" label={translate("settings.copyOnCaptureLabel")} hint={translate("settings.copyOnCaptureHint")} />
      <Sub title={translate("settings.backupTitle")}>
        <p className="prefs-hint">{translate("settings.backupHint")}</p>
        <div className="prefs-field">
          <span>{translate("settings.backupFolderLabel")}</span>
          <div className="prefs-folder">
            <code className="prefs-path" title={v.backupFolder ?? ""}>
              {v.backupFolder ?? translate("settings.backupFolderNone")}
            </code>
            <button type="button" onClick={() => void model.pickBackupFolder()}>
              {translate("settings.saveFolderPick")}
            </button>
            {v.backupFolder !== null && (
              <button type="button" onClick={() => void model.clearBackup()}>
                {translate("settings.backupClear")}
              </button>
            )}
          </div>
        </div>
        <Check
          model={model}
          k="backupOnSave"
          disabled={v.backupFolder === null}
          label={translate("settings.backupOnSaveLabel")}
          hint={translate("settings.backupOnSaveHint")}
        />
      </Sub>
    </Section>
  );
}

function WebhookTab({ model }: { model: PreferencesModel }) {
  return (
    <Section title={translate("settings.webhookTitle")}>
      <p className="prefs-hint">
        {translate("settings.webhookIntroBefore")}
        <code>POST</code>
        {translate("settings.webhookIntroMiddle")} <code>{"{ source, image?, ocr_text? }"}</code> (<code>image</code>
        {translate("settings.webhookIntroImageNote")}
      </p>
      <label className="prefs-field">
        <span>{translate("settings.webhookUrlLabel")}</span>
        <TextSetting
          model={model}
          k="webhookUrl"
          placeholder={translate("settings.webhookUrlPlaceholder")}
          onLeave={(t) => model.leaveWebhookUrl(t)}
        />
      </label>
      <div className="prefs-field">
        <span>{translate("settings.webhookAuthLabel")}</span>
        <div className="prefs-pair">
          <TextSetting
            model={model}
            k="webhookHeaderName"
            placeholder="Authorization"
            onLeave={(t) => model.leaveWebhookHeader("webhookHeaderName", t)}
          />
          <TextSetting
            model={model}
            k="webhookHeaderValue"
            placeholder="Bearer xxxxx"
            secret
            onLeave={(t) => model.leaveWebhookHeader("webhookHeaderValue", t)}
          />
        </div>
      </div>
      <Check model={model} k="webhookIncludeImage" label={translate("settings.webhookIncludeImageLabel")} />
      <Check
        model={model}
        k="webhookIncludeOcr"
        label={translate("settings.webhookIncludeOcrLabel")}
        hint={translate("settings.webhookIncludeOcrHint")}
      />
    </Section>
  );
}

// The hint names the vision mark by its picture; the picture is the bundled icon, not a glyph.
function withSparkles(text: string): ReactNode {
  const parts = text.split("\u2728");
  return parts.flatMap((p, i) => (i === 0 ? [p] : [<Sparkles key={i} size={13} className="prefs-inline-icon" aria-hidden="true" />, p]));
}

function ConnectionBox({ model }: { model: PreferencesModel }) {
  const s = model.get();
  const text = agentConnectionText(s.agentClient, s.values.agentMcpToken);
  return (
    <div className="prefs-connection">
      <p className="prefs-agent-state">
        {s.mcpRunning ? <CircleCheck size={14} className="prefs-on" aria-hidden="true" /> : <Circle size={14} aria-hidden="true" />}
        {translate(s.mcpRunning ? "settings.agentRunning" : "settings.agentStopped")}
      </p>
      {!s.mcpRunning && s.agentError && (
        <p className="prefs-warn">
          <TriangleAlert size={14} aria-hidden="true" /> {s.agentError}
          <br />
          <span className="prefs-hint">{translate("settings.agentPortBusyHint")}</span>
        </p>
      )}
      <p>{translate("settings.agentConnectTitle")}</p>
      <select value={s.agentClient} onChange={(e) => model.setAgentClient(e.currentTarget.value as AgentClient)}>
        {agentClients.map((c) => (
          <option key={c} value={c}>
            {translate(`settings.agentClient.${c}`)}
          </option>
        ))}
      </select>
      <p className="prefs-hint">{translate(`settings.agentClientHint.${s.agentClient}`)}</p>
      <textarea readOnly rows={s.agentClient === "claude-code" ? 3 : 12} value={text} onFocus={(e) => e.currentTarget.select()} />
      <button type="button" onClick={() => model.copy(text)}>
        {translate("settings.agentCopy")}
      </button>
      <p className="prefs-hint">{translate("settings.agentReconnectHint")}</p>
      <button type="button" className="prefs-regen" onClick={() => void model.regenerateToken()}>
        {translate("settings.agentRegen")}
      </button>
    </div>
  );
}

function ExtrasTab({ model }: { model: PreferencesModel }) {
  const v = model.get().values;
  return (
    <Section title={translate("settings.extrasTitle")}>
      <Check model={model} k="flowsEnabled" label={translate("settings.flowsLabel")} hint={translate("settings.flowsHint")} />
      <Check model={model} k="lienzoEnabled" label={translate("settings.lienzoLabel")} hint={translate("settings.lienzoHint")} />
      <Check model={model} k="agentMcpEnabled" label={translate("settings.agentLabel")} hint={translate("settings.agentHint")} />
      {v.agentMcpEnabled && v.agentMcpToken !== "" && <ConnectionBox model={model} />}
      <Sub title={translate("settings.experimentalTitle")}>
        <p className="prefs-hint">{translate("settings.experimentalHint")}</p>
        <Check model={model} k="lanShareEnabled" label={translate("settings.lanShareLabel")} hint={translate("settings.lanShareHint")} />
      </Sub>
    </Section>
  );
}

export interface PreferencesScreenProps {
  open: boolean;
  onClose: () => void;
  deps?: PreferencesDeps;
}

export function PreferencesScreen({ open, onClose, deps }: PreferencesScreenProps) {
  useLanguage();
  const [model] = useState(() => new PreferencesModel(deps));
  const s = useStore(model.subscribe, model.get);
  const panel = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  const requestClose = () => {
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && panel.current?.contains(focused)) focused.blur();
    void model.close(() => closeRef.current());
  };

  useEffect(() => {
    if (!open) return;
    model.open();
    return closeOnEscape(requestClose);
  }, [open, model]);

  if (!open) return null;
  return (
    <div className="prefs-backdrop" onClick={requestClose}>
      <div
        className="prefs-panel"
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={translate("settings.title")}
        onClick={(e) => e.stopPropagation()}
      >
        <header className="prefs-header">
          <h2>{translate("settings.title")}</h2>
          <button type="button" className="prefs-close" aria-label={translate("settings.closeAriaLabel")} title={translate("settings.closeAriaLabel")} onClick={requestClose}>
            <X size={16} aria-hidden="true" />
          </button>
        </header>
        {s.saveError !== "" && (
          <p className="prefs-error" role="alert">
            <TriangleAlert size={14} aria-hidden="true" /> {translate("settings.saveFailed")}
            <br />
            {s.saveError}
          </p>
        )}
        <div className="prefs-tabs" role="tablist">
          {PREFERENCE_TABS.map((t) => (
            <button
              key={t}
              type="button"
              role="tab"
              data-tab={t}
              aria-selected={s.tab === t}
              className={`prefs-tab${s.tab === t ? " is-on" : ""}`}
              onClick={() => model.setTab(t)}
            >
              {translate(TAB_LABELS[t])}
            </button>
          ))}
        </div>
        <div className="prefs-body" role="tabpanel">
          {s.tab === "general" && <GeneralTab model={model} />}
          {s.tab === "ai" && <AiTab model={model} />}
          {s.tab === "capture" && <CaptureTab model={model} />}
          {s.tab === "save" && <SaveTab model={model} />}
          {s.tab === "webhook" && <WebhookTab model={model} />}
          {s.tab === "extras" && <ExtrasTab model={model} />}
        </div>
      </div>
    </div>
  );
}
