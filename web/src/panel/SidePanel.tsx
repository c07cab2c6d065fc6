// The side panel at the right of the workspace: the active capture's card and its Info, Text and
// AI tabs. Results are kept in the capture (panelState.ts); this file only shows them and starts
// the runs.
import { ChevronRight, CloudUpload, Copy, ExternalLink, FolderInput, FolderOpen, Pipette, ScanText, Sparkles, TriangleAlert } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { invoke, shellCall } from "../ipc";
import type { CaptureItem } from "../capture/captureItem";
import { captureListState } from "../capture/captureList";
import { subscribeTextRequests, textRequestCount } from "../capture/env";
import { compositeCapture } from "../editor/output";
import { backupNow, moveToProject, renameSaved, shownProject } from "../editor/projects/projects";
import { editorState, setEyedropper, setOption, subscribeEditorState } from "../editor/view/editorState";
import { RenameField } from "../editor/projects/RenameField";
import { captureFileName, splitPath } from "../editor/saving/naming";
import { dataUrlSize, formatSize } from "../mainwindow/sizes";
import { translate } from "../shell/i18n";
import { shellInfo, subscribeShellInfo } from "../shell/info";
import { shellSettings, subscribeShellSettings } from "../shell/settingsLoader";
import { useStore } from "../shell/useStore";
import {
  aiIsStale,
  detectUrls,
  patchPanelState,
  promptOf,
  runDescription,
  runTextRecognition,
  splitError,
  textIsStale,
  type PanelRunDeps,
} from "./panelState";
import { rgbText, sameFolder } from "./info";
import { ollamaRunning, subscribeOllamaRunning } from "./panelStore";
import { SendTab } from "../lan/SendTab";
import { QuickFlowsBar } from "../flows/ui/QuickFlowsBar";
import { useSendTab } from "../lan/sendTab";
import "./panel.css";

type Tab = "info" | "text" | "ai" | "lan";

const runDeps: PanelRunDeps = {
  find: (id) => captureListState().items.find((c) => c.id === id),
  patch: patchPanelState,
  composite: (item) => compositeCapture(item),
  invoke: (cmd, args) => invoke(cmd, args),
  t: (key) => translate(key),
};

const COPY_FEEDBACK_MS = 1500;

// The image's natural size, measured by loading it; null while loading.
function useNaturalSize(image: string | null): { w: number; h: number } | null {
  const [size, setSize] = useState<{ image: string; w: number; h: number } | null>(null);
  useEffect(() => {
    if (!image) return;
    let live = true;
    const img = new Image();
    img.onload = () => {
      if (live) setSize({ image, w: img.naturalWidth, h: img.naturalHeight });
    };
    img.src = image;
    return () => {
      live = false;
    };
  }, [image]);
  return size && size.image === image ? { w: size.w, h: size.h } : null;
}

function captureName(c: CaptureItem): string {
  if (c.savedPath) return splitPath(c.savedPath).name;
  const prefix = translate("panel.fileNamePrefix");
  return captureFileName(prefix, new Date(c.createdAt), prefix);
}

// Copies a text to the clipboard; `copied` is true for a moment after a copy succeeded.
function useCopyFeedback(): [boolean, (text: string) => void] {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), COPY_FEEDBACK_MS);
    return () => clearTimeout(t);
  }, [copied]);
  const copy = (text: string) => {
    invoke("copy_text", { text })
      .then(() => setCopied(true))
      .catch(() => {});
  };
  return [copied, copy];
}

function CopyButton({ text }: { text: string }) {
  const [copied, copy] = useCopyFeedback();
  return (
    <button
      type="button"
      className="sp-copy"
      onClick={() => copy(text)}
    >
      <Copy size={14} aria-hidden="true" />
      {copied ? translate("ocr.copied") : translate("ocr.copyText")}
    </button>
  );
}

// The result area of the Text and AI tabs: the error, else the result (with the stale warning),
// else the placeholder; then copying and the addresses found in the result.
function ResultArea({ result, error, stale, kind }: { result: string; error: string; stale: boolean; kind: string }) {
  if (error !== "") {
    const { head, body } = splitError(error);
    return (
      <div className="sp-result" data-kind={kind}>
        <div className="sp-error" role="alert">
          <TriangleAlert size={13} className="sp-sign" aria-hidden="true" />
          {head}
        </div>
        {body !== null && <pre className="sp-error-body">{body}</pre>}
      </div>
    );
  }
  if (result === "") {
    return (
      <div className="sp-result" data-kind={kind}>
        <p className="sp-placeholder">{translate("ocr.resultPlaceholder")}</p>
      </div>
    );
  }
  const urls = detectUrls(result);
  return (
    <div className="sp-result" data-kind={kind}>
      {stale && (
        <div className="sp-stale" role="status">
          <TriangleAlert size={13} className="sp-sign" aria-hidden="true" />
          {translate("ocr.staleResult")}
        </div>
      )}
      <pre className="sp-text" data-native-menu="">
        {result}
      </pre>
      <CopyButton text={result} />
      {urls.length > 0 && (
        <div className="sp-urls">
          <span>{translate("ocr.urlsDetected")}</span>
          {urls.map((url) => (
            <button
              type="button"
              key={url}
              className="sp-url"
              title={translate("ocr.openUrl", { url })}
              onClick={() => void shellCall("opener.openUrl", { url }).catch(() => {})}
            >
              <ExternalLink size={12} aria-hidden="true" />
              {url}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function TextTab({ capture, engine }: { capture: CaptureItem; engine: string | null }) {
  const ocr = capture.ocr;
  const loading = ocr.loading !== "";
  const hasSomething = ocr.text !== "" || ocr.textError !== "" || ocr.loading === "native";
  return (
    <div className="sp-tab-body">
      {engine !== null && (
        <button
          type="button"
          className="primary sp-run"
          data-run="native"
          disabled={loading}
          title={translate("ocr.extractNativeTitle", { engine })}
          onClick={() => void runTextRecognition(capture.id, runDeps)}
        >
          <ScanText size={15} aria-hidden="true" />
          {ocr.loading === "native" ? translate("ocr.extractingNative") : translate("ocr.extractNative", { engine })}
        </button>
      )}
      {engine === null && !hasSomething ? (
        <p className="sp-hint">{translate("panel.hintNoNative")}</p>
      ) : (
        <ResultArea result={ocr.text} error={ocr.textError} stale={textIsStale(capture)} kind="text" />
      )}
    </div>
  );
}

function AiTab({ capture }: { capture: CaptureItem }) {
  const settings = useStore(subscribeShellSettings, shellSettings);
  const running = useStore(subscribeOllamaRunning, ollamaRunning);
  const model = settings?.visionModel ?? null;
  if (!running || !model) {
    return (
      <div className="sp-tab-body">
        <p className="sp-hint">{translate("ocr.hintNoAi")}</p>
      </div>
    );
  }
  const ocr = capture.ocr;
  const prompt = promptOf(capture, settings?.defaultPrompt ?? translate("common.defaultPrompt"));
  return (
    <div className="sp-tab-body">
      <label className="sp-prompt">
        <span>{translate("ocr.promptLabel")}</span>
        <textarea rows={3} value={prompt} onChange={(e) => patchPanelState(capture.id, { prompt: e.target.value })} />
      </label>
      <button
        type="button"
        className="primary sp-run"
        data-run="ai"
        disabled={ocr.loading !== ""}
        onClick={() =>
          void runDescription(capture.id, { model, prompt, host: settings?.ollamaHost ?? "" }, runDeps)
        }
      >
        <Sparkles size={15} aria-hidden="true" />
        {ocr.loading === "ai" ? translate("ocr.analyzingAi") : translate("ocr.analyzeAi")}
      </button>
      <ResultArea result={ocr.ai} error={ocr.aiError} stale={aiIsStale(capture)} kind="ai" />
    </div>
  );
}

function InfoRow({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="sp-row">
      <dt>{label}</dt>
      <dd>{children}</dd>
    </div>
  );
}

function ColorRow() {
  const ed = useStore(subscribeEditorState, editorState);
  const [copied, copy] = useCopyFeedback();
  const color = ed.pickedColor;
  return (
    <InfoRow label={translate("panel.infoColor")}>
      {color && (
        <>
          <span className="sp-swatch" style={{ background: color }} />
          <button
            type="button"
            className="sp-linkish"
            title={`${rgbText(color) ?? color} · ${translate("panel.colorCopy")}`}
            onClick={() => copy(color)}
          >
            {copied ? translate("ocr.copied") : color}
          </button>
          <button type="button" className="sp-small" onClick={() => setOption("color", color)}>
            {translate("panel.colorUse")}
          </button>
        </>
      )}
      <button
        type="button"
        className={ed.eyedropper ? "sp-icon on" : "sp-icon"}
        aria-pressed={ed.eyedropper}
        title={translate("panel.colorPick")}
        aria-label={translate("panel.colorPick")}
        onClick={() => setEyedropper(!ed.eyedropper)}
      >
        <Pipette size={14} aria-hidden="true" />
      </button>
    </InfoRow>
  );
}

type BackupState = "" | "running" | "done" | "failed";
const BACKUP_DONE_MS = 2000;

function FileActions({ capture }: { capture: CaptureItem }) {
  const settings = useStore(subscribeShellSettings, shellSettings);
  useStore(subscribeShellInfo, shellInfo);
  const [backup, setBackup] = useState<BackupState>("");
  useEffect(() => {
    if (backup !== "done") return;
    const t = setTimeout(() => setBackup(""), BACKUP_DONE_MS);
    return () => clearTimeout(t);
  }, [backup]);
  const path = capture.savedPath;
  if (!path) return null;
  const project = shownProject(capture);
  const moveTo = project && !sameFolder(splitPath(path).dir, project.folder) ? project : null;
  const label =
    backup === "running" ? "panel.backupRunning" : backup === "done" ? "panel.backupDone" : backup === "failed" ? "panel.backupRetry" : "panel.backup";
  return (
    <div className="sp-file-actions">
      {moveTo && (
        <button
          type="button"
          title={translate("panel.moveToProjectTitle", { name: moveTo.name })}
          onClick={() => void moveToProject(capture.id, path)}
        >
          <FolderInput size={14} aria-hidden="true" />
          {translate("panel.moveToProject", { name: moveTo.name })}
        </button>
      )}
      {settings?.backupFolder && (
        <button
          type="button"
          disabled={backup === "running"}
          title={translate("panel.backupTitle")}
          onClick={() => {
            setBackup("running");
            void backupNow(capture.id, path).then((ok) => setBackup(ok ? "done" : "failed"));
          }}
        >
          <CloudUpload size={14} aria-hidden="true" />
          {translate(label)}
        </button>
      )}
    </div>
  );
}

function InfoTab({ capture, size }: { capture: CaptureItem; size: { w: number; h: number } | null }) {
  const n = capture.annotations.length;
  const saved = capture.savedPath ? splitPath(capture.savedPath) : null;
  return (
    <div className="sp-tab-body">
      <dl className="sp-info">
        <InfoRow label={translate("panel.infoDimensions")}>{size ? `${size.w} × ${size.h} px` : "…"}</InfoRow>
        <InfoRow label={translate("panel.infoSize")}>{formatSize(dataUrlSize(capture.image))}</InfoRow>
        <InfoRow label={translate("panel.infoFormat")}>PNG · RGBA</InfoRow>
        <InfoRow label={translate("panel.infoCaptured")}>{new Date(capture.createdAt).toLocaleString()}</InfoRow>
        {capture.source && <InfoRow label={translate("panel.infoSource")}>{capture.source}</InfoRow>}
        <InfoRow label={translate("panel.infoAnnotations")}>
          {n === 1 ? translate("panel.objectsOne") : translate("panel.objectsMany", { n })}
        </InfoRow>
        <ColorRow />
        {saved && capture.savedPath && (
          <InfoRow label={translate("panel.infoName")}>
            <RenameField path={capture.savedPath} variant="info" onRename={(from, to) => void renameSaved(capture.id, from, to)} />
          </InfoRow>
        )}
        {saved && (
          <InfoRow label={translate("panel.infoFolder")}>
            <span className="sp-folder" title={saved.dir}>
              {splitPath(saved.dir).name || saved.dir}
            </span>
            <button
              type="button"
              className="sp-icon"
              title={translate("panel.openFolder")}
              aria-label={translate("panel.openFolder")}
              onClick={() => void shellCall("opener.revealItemInDir", { path: capture.savedPath }).catch(() => {})}
            >
              <FolderOpen size={14} aria-hidden="true" />
            </button>
          </InfoRow>
        )}
      </dl>
      <FileActions capture={capture} />
    </div>
  );
}

function EmptyBody({ flows, onReceive }: { flows: boolean; onReceive: (() => void) | null }) {
  return (
    <div className="sp-empty">
      <p>{translate("panel.emptyIntro")}</p>
      <ul>
        <li>{translate("panel.emptyText")}</li>
        <li>{translate("panel.emptyAi")}</li>
        <li>{translate("panel.emptyInfo")}</li>
        {flows && <li>{translate("panel.emptyFlows")}</li>}
      </ul>
      {onReceive && (
        <button type="button" className="mw-linkish sp-receive" onClick={onReceive}>
          {translate("panel.emptyReceive")}
        </button>
      )}
    </div>
  );
}

export function SidePanel({ capture }: { capture: CaptureItem | null }) {
  const settings = useStore(subscribeShellSettings, shellSettings);
  const info = useStore(subscribeShellInfo, shellInfo);
  const requests = useStore(subscribeTextRequests, textRequestCount);
  const [expanded, setExpanded] = useState(true);
  const [tab, setTab] = useState<Tab>("info");
  const seenRequests = useRef(requests);
  useEffect(() => {
    if (requests === seenRequests.current) return;
    seenRequests.current = requests;
    setExpanded(true);
    setTab("text");
  }, [requests]);
  const size = useNaturalSize(capture?.image ?? null);
  const engine = settings?.nativeOcr === false ? null : info.ocrEngine;
  // The send tab's state lives here so that collapsing the panel keeps its service running.
  const lanEnabled = settings?.lanShareEnabled === true;
  const lan = useSendTab(tab === "lan", lanEnabled, settings ? settings.lanDeviceName : null);
  useEffect(() => {
    if (!lanEnabled && tab === "lan") setTab("text");
  }, [lanEnabled, tab]);

  if (!expanded) {
    return (
      <aside className="sp-root sp-collapsed">
        <button
          type="button"
          className="sp-toggle"
          disabled={!capture}
          title={capture ? translate("panel.heading") : translate("panel.toggleTitleNoCapture")}
          onClick={() => setExpanded(true)}
        >
          {translate("panel.toggleButton")}
        </button>
      </aside>
    );
  }
  const tabs: { id: Tab; label: string }[] = [
    { id: "info", label: translate("panel.tabInfo") },
    { id: "text", label: translate("panel.tabText") },
    { id: "ai", label: translate("panel.tabAi") },
    ...(lanEnabled ? [{ id: "lan" as const, label: translate("panel.tabLan") }] : []),
  ];
  const lanShown = lanEnabled && tab === "lan";
  return (
    <aside className="sp-root" aria-label={translate("panel.heading")}>
      {capture ? (
        <div className="sp-card">
          <img className="sp-thumb" src={capture.image} alt="" draggable={false} />
          <div className="sp-card-text">
            <div className="sp-name" title={captureName(capture)}>
              {captureName(capture)}
            </div>
            <div className="sp-meta">
              {size ? `${size.w} × ${size.h}` : "…"}
              {" · "}
              {formatSize(dataUrlSize(capture.image))}
            </div>
          </div>
          <button
            type="button"
            className="sp-icon sp-hide"
            title={translate("panel.hide")}
            aria-label={translate("panel.hide")}
            onClick={() => setExpanded(false)}
          >
            <ChevronRight size={16} aria-hidden="true" />
          </button>
        </div>
      ) : (
        !lanShown && <EmptyBody flows={settings?.flowsEnabled ?? false} onReceive={lanEnabled ? () => setTab("lan") : null} />
      )}
      <QuickFlowsBar capture={capture} />
      {(capture || lanShown) && (
        <>
          <div className="sp-tabs" role="tablist">
            {tabs.map((t) => (
              <button
                type="button"
                role="tab"
                key={t.id}
                data-tab={t.id}
                aria-selected={tab === t.id}
                className={tab === t.id ? "sp-tab on" : "sp-tab"}
                onClick={() => setTab(t.id)}
              >
                {t.label}
              </button>
            ))}
          </div>
          {capture && tab === "info" && <InfoTab capture={capture} size={size} />}
          {capture && tab === "text" && <TextTab capture={capture} engine={engine} />}
          {capture && tab === "ai" && <AiTab capture={capture} />}
          {lanShown && <SendTab lan={lan} capture={capture} />}
        </>
      )}
    </aside>
  );
}

