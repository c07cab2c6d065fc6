// The main window's arrangement once the agreement is accepted: toolbar, monitor strip, the
// workspace with the active capture or the empty state, the capture strip, the status bar, the
// toasts, the drop overlay and the shortcuts help. Every control calls an operation of the shell,
// of the inputs or of the piece that owns the feature.
import { AppWindow, ClipboardCopy, Contrast, FolderOpen, Info, Monitor, Moon, RotateCcw, Save, SaveAll, Settings, SquareDashed, Sun, Timer, TriangleAlert, Type, Webhook, X } from "lucide-react";
import { useEffect, useState, type MouseEvent } from "react";
import { invoke, shellCall } from "../ipc";
import { monitorButton, pickWindowCapture } from "../capture/actions";
import { useCaptureList } from "../capture/CaptureStrip";
import { captureIsUnsaved } from "../capture/captureItem";
import { captureListState } from "../capture/captureList";
import { runFileCommand } from "../input/fileCommands";
import { inputState, setHelpOpen, subscribeInputState } from "../input/inputState";
import { shellActions } from "../shell/actions";
import { setAutoSave } from "../shell/autoSaveSwitch";
import { formatKeyCombo, translate } from "../shell/i18n";
import { shellInfo, subscribeShellInfo } from "../shell/info";
import { shellServices } from "../shell/services";
import { shellSettings, subscribeShellSettings, patchShellSettings } from "../shell/settingsLoader";
import { writeSetting } from "../shell/settings";
import { clearError, dismissToast, errorMessage, showError, showStatus, shellStatus, subscribeShellStatus, whileBusy } from "../shell/status";
import { nextTheme } from "../shell/theme";
import { stepTheme, themeButtonTitle } from "../shell/themeButton";
import { useLanguage } from "../shell/useLanguage";
import { useStore } from "../shell/useStore";
import { HistoryDialog } from "../history/HistoryDialog";
import { EditorStage, EditorToolbox } from "../editor/view/Editor";
import { compositeCapture } from "../editor/output";
import { webhookArgs } from "../panel/webhook";
import { SidePanel } from "../panel/SidePanel";
import { renameSaved } from "../editor/projects/projects";
import { ProjectPicker } from "../editor/projects/ProjectPicker";
import { RenameField } from "../editor/projects/RenameField";
import { FileStrip } from "../editor/strip/FileStrip";
import { UpdateBanner } from "../update/UpdateBanner";
import { IncomingBanner } from "../lan/IncomingBanner";
import { CanvasButton } from "../canvas/CanvasButton";
import { FlowsButton } from "../flows/ui/FlowsButton";
import { openAppMenu, openOfferMenu } from "./appMenu";
import { layoutCaptureEnv } from "./captureEnv";
import { savedLine } from "./savedLine";
import { loadOfferThumbs, reopenOffered, revealOffered, withdraw } from "./session";
import { ShortcutsHelp } from "./ShortcutsHelp";
import { sizeIndicator } from "./sizes";
import "./mainwindow.css";

const DELAYS = [0, 3, 5, 10] as const;

function MenuIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M2 4h12M2 8h12M2 12h12" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" />
    </svg>
  );
}

function ThemeIcon({ theme }: { theme: string }) {
  if (theme === "light") return <Sun size={16} aria-hidden="true" />;
  if (theme === "dark") return <Moon size={16} aria-hidden="true" />;
  return <Contrast size={16} aria-hidden="true" />;
}

function useSettings() {
  return useStore(subscribeShellSettings, shellSettings);
}

function useActiveCapture() {
  const s = useCaptureList();
  return { list: s, active: s.items.find((c) => c.id === s.activeId) ?? null };
}

async function sendToWebhook(): Promise<void> {
  const s = shellSettings();
  const { items, activeId } = captureListState();
  const active = items.find((c) => c.id === activeId);
  if (!s || !active || !s.webhookUrl) return;
  await whileBusy(async () => {
    clearError();
    showStatus(translate("app.statusSendingWebhook"));
    try {
      const args = await webhookArgs(s, active, compositeCapture);
      const r = await invoke<{ status?: number }>("send_webhook", args);
      showStatus(translate("app.statusWebhookSent", { status: r?.status ?? "" }));
    } catch (e) {
      showError(translate("app.errorWebhook", { error: errorMessage(e) }));
      showStatus("");
    }
  });
}

function Toolbar() {
  const status = useStore(subscribeShellStatus, shellStatus);
  const info = useStore(subscribeShellInfo, shellInfo);
  const settings = useSettings();
  const { list, active } = useActiveCapture();
  const [theme, setTheme] = useState("system");
  useEffect(() => {
    if (settings) setTheme(settings.theme);
  }, [settings?.theme]);
  const busy = status.busy;
  const delay = settings?.captureDelay ?? 0;
  const autoCopy = settings?.copyOnCapture ?? true;
  const noCapture = !active || busy;
  const onMenu = (e: MouseEvent<HTMLButtonElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    void openAppMenu(
      { left: r.left, bottom: r.bottom },
      { canSave: !!active, pending: list.items.filter(captureIsUnsaved).length, autoSave: settings?.autoSave ?? false },
      { run: runFileCommand, checkUpdates: () => shellActions.checkUpdates(), quit: () => shellActions.quit() },
    );
  };
  const toggleAutoCopy = (e: MouseEvent) => {
    e.preventDefault();
    const next = !autoCopy;
    patchShellSettings({ copyOnCapture: next });
    showStatus(translate(next ? "app.statusAutoCopyOn" : "app.statusAutoCopyOff"));
    writeSetting("copyOnCapture", next).catch((err) => {
      patchShellSettings({ copyOnCapture: !next });
      showError(errorMessage(err));
    });
  };
  return (
    <header className="toolbar mw-toolbar">
      <div className="mw-left">
        <button type="button" className="mw-icon mw-menu" aria-label={translate("menu.title")} title={translate("menu.title")} onClick={onMenu}>
          <MenuIcon />
        </button>
        <div className="mw-title">
          <h1 className="brand">Corvalinth Screen Capture</h1>
          {info.version && <small className="version">v{info.version}</small>}
        </div>
      </div>
      <div className="mw-center">
        <button type="button" className="primary" disabled={busy} aria-label={translate("app.captureScreen")} title={translate("app.captureScreenTitle")} onClick={() => shellActions.screenDelayed()}>
          <Monitor size={16} aria-hidden="true" />
          <span className="mw-name">{translate("app.captureScreen")}</span>
        </button>
        <button type="button" disabled={busy} aria-label={translate("app.captureRegion")} title={translate("app.captureRegionTitle")} onClick={() => shellActions.regionDelayed()}>
          <SquareDashed size={16} aria-hidden="true" />
          <span className="mw-name">{translate("app.captureRegion")}</span>
        </button>
        <button type="button" disabled={busy} aria-label={translate("app.captureWindow")} title={translate("app.captureWindowTitle")} onClick={() => void pickWindowCapture(layoutCaptureEnv())}>
          <AppWindow size={16} aria-hidden="true" />
          <span className="mw-name">{translate("app.captureWindow")}</span>
        </button>
        <span className="mw-sep" />
        <label className="mw-delay" title={translate("app.delayTitle")}>
          <Timer size={16} aria-hidden="true" />
          <select
            value={delay}
            disabled={busy}
            aria-label={translate("app.delayTitle")}
            onChange={(e) => {
              const seconds = Number(e.target.value);
              patchShellSettings({ captureDelay: seconds as never });
              void writeSetting("captureDelay", seconds).catch(() => {});
            }}
          >
            {DELAYS.map((d) => (
              <option key={d} value={d}>
                {d === 0 ? translate("app.delayNone") : `${d}s`}
              </option>
            ))}
          </select>
        </label>
        <button type="button" disabled={busy} aria-label={translate("app.openFile")} title={translate("app.openFileTitle")} onClick={() => runFileCommand("open")}>
          <FolderOpen size={16} aria-hidden="true" />
          <span className="mw-wide-label">{translate("app.openFile")}</span>
        </button>
        <button type="button" disabled={noCapture} aria-label={translate("app.save")} title={translate("app.saveTitle")} onClick={() => runFileCommand("save")}>
          <Save size={16} aria-hidden="true" />
          <span className="mw-wide-label">{translate("app.save")}</span>
        </button>
        <button type="button" disabled={noCapture} aria-label={translate("app.saveAs")} title={translate("app.saveAsTitle")} onClick={() => runFileCommand("save-as")}>
          <SaveAll size={16} aria-hidden="true" />
          <span className="mw-wide-label">{translate("app.saveAs")}</span>
        </button>
        <button
          type="button"
          className={`mw-copy${autoCopy ? " auto-copy" : ""}${noCapture ? " looks-disabled" : ""}`}
          aria-label={translate("app.copy")}
          aria-disabled={noCapture}
          title={`${translate("app.copyTitle")}\n${translate("app.copyRightClickHint", {
            state: translate(autoCopy ? "app.copyAutoCopyOn" : "app.copyAutoCopyOff"),
          })}`}
          onClick={() => {
            if (!noCapture) shellActionsCopy();
          }}
          onContextMenu={toggleAutoCopy}
        >
          <ClipboardCopy size={16} aria-hidden="true" />
          <span className="mw-wide-label">{translate("app.copy")}</span>
        </button>
        {settings?.webhookUrl ? (
          <button type="button" disabled={noCapture} aria-label={translate("app.sendWebhook")} title={translate("app.sendWebhookTitle")} onClick={() => void sendToWebhook()}>
            <Webhook size={16} aria-hidden="true" />
          </button>
        ) : null}
        {settings?.lienzoEnabled ? <CanvasButton /> : null}
        {settings?.flowsEnabled ? <FlowsButton /> : null}
      </div>
      <div className="mw-right">
        <button
          type="button"
          className="theme-toggle mw-icon"
          data-theme-value={theme}
          aria-label={translate("app.themeToggle")}
          title={themeButtonTitle(theme)}
          onClick={() => {
            void stepTheme(theme);
            setTheme(nextTheme(theme));
          }}
        >
          <ThemeIcon theme={theme} />
        </button>
        <button type="button" className="mw-icon" aria-label={translate("app.about")} title={translate("app.about")} onClick={() => shellActions.about()}>
          <Info size={16} aria-hidden="true" />
          <span className="mw-name">{translate("app.about")}</span>
        </button>
        <button type="button" className="mw-icon" aria-label={translate("app.preferences")} title={translate("app.preferences")} onClick={() => shellActions.settings()}>
          <Settings size={16} aria-hidden="true" />
          <span className="mw-name">{translate("app.preferences")}</span>
        </button>
      </div>
    </header>
  );
}

function shellActionsCopy(): void {
  shellServices().copyActiveCapture();
}

function MonitorStrip() {
  const info = useStore(subscribeShellInfo, shellInfo);
  const status = useStore(subscribeShellStatus, shellStatus);
  if (info.monitors.length <= 1) return null;
  return (
    <div className="mw-monitors">
      <span>{translate("app.monitors")}</span>
      {info.monitors.map((m) => {
        const b = monitorButton(layoutCaptureEnv(), m);
        return (
          <button type="button" key={m.id} className="mw-chip" disabled={status.busy} title={b.title} onClick={() => void b.run()}>
            {b.label}
          </button>
        );
      })}
    </div>
  );
}

function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

function EmptyState() {
  const status = useStore(subscribeShellStatus, shellStatus);
  const info = useStore(subscribeShellInfo, shellInfo);
  const settings = useSettings();
  const { list } = useActiveCapture();
  const [thumbs, setThumbs] = useState<Record<string, string>>({});
  const busy = status.busy;
  useEffect(() => {
    if (list.items.length > 0) return;
    void loadOfferThumbs(info.recentOffered, (path, url) => setThumbs((t) => ({ ...t, [path]: url })));
  }, [info.recentOffered, list.items.length]);
  const project = info.projects.find((p) => p.id === info.activeProjectId);
  const where = project ? { text: project.name, title: (project as { folder?: string }).folder ?? "" } : { text: baseName(info.saveFolder), title: info.saveFolder };
  const offered = info.recentOffered.slice(0, 6);
  return (
    <div className="mw-empty">
      <h2>{translate("app.emptyTitle")}</h2>
      <div className="mw-empty-actions">
        <button type="button" disabled={busy} onClick={() => shellActions.screenDelayed()}>
          <Monitor className="mw-big" size={28} aria-hidden="true" />
          {translate("app.captureScreen")}
          <kbd>{formatKeyCombo("{mod}{shift}2")}</kbd>
        </button>
        <button type="button" disabled={busy} onClick={() => shellActions.regionDelayed()}>
          <SquareDashed className="mw-big" size={28} aria-hidden="true" />
          {translate("app.captureRegion")}
          <kbd>{formatKeyCombo("{mod}{shift}7")}</kbd>
        </button>
        <button type="button" disabled={busy} onClick={() => void pickWindowCapture(layoutCaptureEnv())}>
          <AppWindow className="mw-big" size={28} aria-hidden="true" />
          {translate("app.captureWindow")}
        </button>
        <button type="button" disabled={busy} onClick={() => shellActions.copyText()}>
          <Type className="mw-big" size={28} aria-hidden="true" />
          {translate("app.emptyCopyText")}
          <kbd>{formatKeyCombo("{mod}{shift}8")}</kbd>
        </button>
      </div>
      <p className="mw-hint">
        {translate("app.emptyHint")}{" "}
        <a href="#" onClick={(e) => (e.preventDefault(), runFileCommand("open"))}>
          {translate("app.openFile")}
        </a>
      </p>
      <a href="#" className="mw-help-link" onClick={(e) => (e.preventDefault(), setHelpOpen(true))}>
        {translate("shortcuts.open")}
      </a>
      <label className="mw-autosave">
        <input type="checkbox" checked={settings?.autoSave ?? false} onChange={(e) => void setAutoSave(e.target.checked)} />
        {translate("app.autoSaveToggle")}{" "}
        <span className="mw-muted" title={where.title}>
          {translate("app.autoSaveTarget", { where: where.text })}
        </span>
      </label>
      {offered.length > 0 && (
        <div className="mw-session">
          <div className="mw-muted">{translate("app.sessionRecentLabel")}</div>
          <div className="mw-session-thumbs">
            {offered.map((path) => (
              <div
                key={path}
                className="mw-offer"
                title={baseName(path)}
                onClick={() => void reopenOffered([path])}
                onContextMenu={(e) => {
                  e.preventDefault();
                  void openOfferMenu(
                    { reopen: () => void reopenOffered([path]), reveal: () => void revealOffered(path), forget: () => withdraw([path]) },
                    { busy: shellStatus().busy },
                  );
                }}
              >
                {thumbs[path] ? <img src={thumbs[path]} alt="" draggable={false} /> : <div className="mw-shimmer" />}
                <button
                  type="button"
                  className="mw-forget"
                  title={translate("app.sessionForget")}
                  aria-label={translate("app.sessionForget")}
                  onClick={(e) => (e.stopPropagation(), withdraw([path]))}
                >
                  <X size={12} aria-hidden="true" />
                </button>
              </div>
            ))}
          </div>
          <button type="button" disabled={busy} title={translate("app.reopenSessionTitle")} onClick={() => void reopenOffered(info.recentOffered)}>
            <RotateCcw size={14} aria-hidden="true" />
            {translate("app.reopenSession", { n: info.recentOffered.length })}
          </button>
          <a href="#" title={translate("app.sessionForgetAllTitle")} onClick={(e) => (e.preventDefault(), withdraw(info.recentOffered))}>
            {translate("app.sessionForgetAll")}
          </a>
        </div>
      )}
    </div>
  );
}

function Workspace() {
  const { active } = useActiveCapture();
  const status = useStore(subscribeShellStatus, shellStatus);
  return (
    <main className="mw-workspace">
      <EditorToolbox capture={active} />
      <div className="mw-canvas-area">
        {active ? <EditorStage key={active.id} capture={active} keyboard={!status.modal} /> : <EmptyState />}
      </div>
      <SidePanel capture={active} />
    </main>
  );
}

function StatusBar() {
  const status = useStore(subscribeShellStatus, shellStatus);
  const { list, active } = useActiveCapture();
  const line = savedLine({
    status: status.status,
    error: status.error,
    saved: status.saved,
    active,
    savedWord: translate("app.statusSaved"),
  });
  const size = sizeIndicator(list.items, list.activeId, {
    singular: translate("app.captureSingular"),
    plural: translate("app.capturePlural"),
  });
  const error = line.error ? (
    <span className="status-error" role="alert">
      <TriangleAlert size={14} aria-hidden="true" />
      {line.error}
    </span>
  ) : null;
  return (
    <footer className="status-bar mw-status">
      <div className="mw-status-left">
        <ProjectPicker active={active} />
        <div className="mw-status-line">
          {line.kind === "text" ? (
            (error ?? <span className="status-text">{line.text}</span>)
          ) : (
            <>
              {error ?? (line.before ? <span className="status-text">{line.before} ·</span> : null)}
              <button
                type="button"
                className="mw-linkish"
                title={`${line.path}\n${translate("app.revealHint")}`}
                onClick={() => void shellCall("opener.revealItemInDir", { path: line.path }).catch(() => {})}
              >
                {`${line.lead} ${line.folder}/`}
              </button>
              {line.ownFile && active ? (
                <RenameField path={line.path} variant="status" onRename={(from, to) => void renameSaved(active.id, from, to)} />
              ) : (
                <span className="mw-file-name">{line.name}</span>
              )}
              <button
                type="button"
                className="mw-icon"
                title={translate("panel.openFolder")}
                aria-label={translate("panel.openFolder")}
                onClick={() => void shellCall("opener.openPath", { path: line.dir }).catch(() => {})}
              >
                <FolderOpen size={14} aria-hidden="true" />
              </button>
            </>
          )}
        </div>
      </div>
      {size && (
        <span className="mw-size" title={translate("app.memTitle")}>
          {size}
        </span>
      )}
    </footer>
  );
}

function Toasts() {
  const status = useStore(subscribeShellStatus, shellStatus);
  return (
    <div className="toasts mw-toasts">
      {status.toasts.map((t) => (
        <div key={t.id} className="toast" title={translate("common.close")} onClick={() => dismissToast(t.id)}>
          {t.text}
        </div>
      ))}
    </div>
  );
}

function DropOverlay() {
  return (
    <div className="mw-drop" aria-hidden="true">
      <div className="mw-drop-card">{translate("app.dropHint")}</div>
    </div>
  );
}

export function MainWindow() {
  useLanguage();
  const input = useStore(subscribeInputState, inputState);
  return (
    <div className="main-shell mw-root">
      <UpdateBanner />
      <Toolbar />
      <MonitorStrip />
      <Workspace />
      <FileStrip />
      <StatusBar />
      <Toasts />
      <IncomingBanner />
      <HistoryDialog />
      {input.helpOpen && <ShortcutsHelp />}
      {input.dropOverlay && <DropOverlay />}
    </div>
  );
}
