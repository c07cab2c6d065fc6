// The main window once the agreement is accepted: starts the shell's pieces in order and shows
// the toolbar's shell controls and the status line. Every text is rendered as text.
import { useEffect, useState } from "react";
import { CaptureStrip } from "../capture/CaptureStrip";
import { MainScreens } from "../preferences/MainScreens";
import { shellActions } from "./actions";
import { translate } from "./i18n";
import { shellInfo, subscribeShellInfo } from "./info";
import { shellSettings, subscribeShellSettings } from "./settingsLoader";
import { startMainShell } from "./startup";
import { dismissToast, shellStatus, subscribeShellStatus } from "./status";
import { nextTheme } from "./theme";
import { stepTheme, themeButtonTitle } from "./themeButton";
import { useLanguage } from "./useLanguage";
import { useStore } from "./useStore";

function ThemeIcon({ theme }: { theme: string }) {
  if (theme === "light") return <span aria-hidden="true">☀</span>;
  if (theme === "dark") return <span aria-hidden="true">☾</span>;
  return <span aria-hidden="true">◐</span>;
}

function ThemeButton() {
  const settings = useStore(subscribeShellSettings, shellSettings);
  const [theme, setTheme] = useState("system");
  // The button takes the loaded value each time the settings loader runs.
  useEffect(() => {
    if (settings) setTheme(settings.theme);
  }, [settings?.theme]);
  return (
    <button
      type="button"
      className="theme-toggle"
      data-theme-value={theme}
      aria-label={translate("app.themeToggle")}
      title={themeButtonTitle(theme)}
      onClick={() => {
        setTheme(nextTheme(theme));
        void stepTheme(theme);
      }}
    >
      <ThemeIcon theme={theme} />
    </button>
  );
}

function Toolbar() {
  const status = useStore(subscribeShellStatus, shellStatus);
  const info = useStore(subscribeShellInfo, shellInfo);
  return (
    <header className="toolbar">
      <h1 className="brand">Corvalinth Screen Capture</h1>
      <button type="button" className="primary" disabled={status.busy} title={translate("app.captureScreenTitle")}
        onClick={() => shellActions.screenDelayed()}>
        {translate("app.captureScreen")}
      </button>
      <button type="button" disabled={status.busy} title={translate("app.captureRegionTitle")}
        onClick={() => shellActions.regionDelayed()}>
        {translate("app.captureRegion")}
      </button>
      <span className="toolbar-gap" />
      <span className="version">{info.version ? `v${info.version}` : ""}</span>
      <ThemeButton />
      <button type="button" onClick={() => shellActions.about()}>
        {translate("app.about")}
      </button>
      <button type="button" onClick={() => shellActions.settings()}>
        {translate("app.preferences")}
      </button>
    </header>
  );
}

function StatusBar() {
  const status = useStore(subscribeShellStatus, shellStatus);
  return (
    <footer className="status-bar">
      <span className="status-text">{status.status}</span>
      {status.error && (
        <span className="status-error" role="alert">
          {status.error}
        </span>
      )}
    </footer>
  );
}

function Toasts() {
  const status = useStore(subscribeShellStatus, shellStatus);
  return (
    <div className="toasts">
      {status.toasts.map((t) => (
        <div key={t.id} className="toast" title={translate("common.close")} onClick={() => dismissToast(t.id)}>
          {t.text}
        </div>
      ))}
    </div>
  );
}

export function MainShell() {
  useLanguage();
  useEffect(() => startMainShell(), []);
  return (
    <div className="main-shell">
      <Toolbar />
      <main className="main-body">
        <p className="empty-title">{translate("app.emptyTitle")}</p>
        <CaptureStrip />
      </main>
      <StatusBar />
      <Toasts />
      <MainScreens />
    </div>
  );
}
