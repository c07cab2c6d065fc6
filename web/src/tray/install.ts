// Puts the tray icon (start-up step 14) and the global shortcuts (step 19) into the main window's
// shell. The tray's menu follows the capture delay, the version, the update state and the
// language; its entries and the shortcuts reach the current table of shell actions.
import { shellActions } from "../shell/actions";
import { subscribeLanguage } from "../shell/i18n";
import { shellInfo, subscribeShellInfo } from "../shell/info";
import { registerStartStep } from "../shell/services";
import { shellSettings, subscribeShellSettings } from "../shell/settingsLoader";
import { showError, showStatus } from "../shell/status";
import { updateStore } from "../update/updateStore";
import { updateSummary } from "../update/updateState";
import { listenForShortcuts, registerGlobalShortcuts } from "./shortcuts";
import { syncTray } from "./tray";
import type { TrayHandlers } from "./trayMenu";

export const trayHandlers: TrayHandlers = {
  showApp: () => shellActions.show(),
  captureScreen: () => shellActions.screen(),
  captureRegion: () => shellActions.region(),
  copyText: () => shellActions.copyText(),
  captureScreenDelayed: () => shellActions.screenDelayed(),
  captureRegionDelayed: () => shellActions.regionDelayed(),
  checkUpdates: () => shellActions.checkUpdates(),
  openAbout: () => shellActions.about(),
  openSettings: () => shellActions.settings(),
  quit: () => shellActions.quit(),
};

export function startTray(): () => void {
  let last = "";
  const sync = () => {
    const delay = shellSettings()?.captureDelay ?? 0;
    const version = shellInfo().version;
    const u = updateStore.get();
    const update = { state: updateSummary(u), version: u.version };
    const key = JSON.stringify([delay, version, update]);
    // The language changes the texts without changing the key: it always rebuilds.
    if (key === last && !languageChanged) return;
    last = key;
    languageChanged = false;
    void syncTray(trayHandlers, delay, version, update);
  };
  let languageChanged = false;
  const stops = [
    subscribeShellSettings(sync),
    subscribeShellInfo(sync),
    updateStore.subscribe(sync),
    subscribeLanguage(() => {
      languageChanged = true;
      sync();
    }),
  ];
  sync();
  return () => stops.forEach((s) => s());
}

export async function startGlobalShortcuts(): Promise<() => void> {
  let gone = false;
  const stopListening = await listenForShortcuts((action) => shellActions[action]());
  void registerGlobalShortcuts({
    run: (action) => shellActions[action](),
    gone: () => gone,
    showStatus,
    showError,
  });
  // Going away stops the page hearing presses; the grabs stay until the next start removes them.
  return () => {
    gone = true;
    stopListening();
  };
}

let installed = false;

export function installTray(): void {
  if (installed) return;
  installed = true;
  registerStartStep(14, startTray);
  registerStartStep(19, startGlobalShortcuts);
}
