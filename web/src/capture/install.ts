// Puts the capture features into the main window's shell: the capture actions behind the shell
// actions, the capture list behind the shell's questions about it, the status line and busy
// flag for the actions, the region listeners (start-up step 13) and paste intake (step 27).
import { registerStartStep, setShellServices } from "../shell/services";
import { shellInfo } from "../shell/info";
import { shellSettings, subscribeShellSettings } from "../shell/settingsLoader";
import { clearError, showError, showStatus, shellStatus, whileBusy } from "../shell/status";
import { translate } from "../shell/i18n";
import { captureActions, captureInProgress, installRegionListeners } from "./actions";
import { captureIsUnsaved } from "./captureItem";
import { setCaptureHooks } from "./captureHooks";
import { captureListState, subscribeCaptureList } from "./captureList";
import { closedNeedsAnswer } from "./captureListModel";
import { updateCaptureSettings } from "./captureSettings";
import { defaultCaptureEnv } from "./env";
import { installPasteIntake } from "./pasteIntake";

let installed = false;
let screenCapture: (() => Promise<unknown>) | null = null;

// The screen capture exactly as the toolbar's button takes it (no delay), answering the new
// capture's id; none when another capture was in flight or the capture failed.
export async function takeScreenCapture(): Promise<string | undefined> {
  const id = screenCapture ? await screenCapture() : undefined;
  return typeof id === "string" ? id : undefined;
}

export function installCaptureFeatures(): void {
  if (installed) return;
  installed = true;

  // The capturing indicator is the shell's busy flag for the length of one run.
  let release: (() => void) | null = null;
  const setCapturing = (on: boolean) => {
    if (on && !release) {
      void whileBusy(() => new Promise<void>((resolve) => (release = resolve)));
    } else if (!on && release) {
      release();
      release = null;
    }
  };
  const env = defaultCaptureEnv({
    showStatus,
    showStatusError: (text) => (text === "" ? clearError() : showError(text)),
    setCapturing,
  });
  const actions = captureActions(env);
  screenCapture = actions.screen;

  setCaptureHooks({
    showStatus,
    showStatusError: (text) => (text === "" ? clearError() : showError(text)),
    activeProjectId: () => shellInfo().activeProjectId,
  });
  setShellServices({
    unsavedCaptureCount: () => captureListState().items.filter(captureIsUnsaved).length,
    unsavedBehindNoticeCount: () => {
      const closed = captureListState().closed;
      return closedNeedsAnswer(closed) && closed ? closed.items.filter(captureIsUnsaved).length : 0;
    },
    hasActiveCapture: () => captureListState().activeId !== null,
    subscribeCaptureList,
    captureInProgress,
    captureScreen: (delayed) => void (delayed ? actions.screenDelayed() : actions.screen()),
    captureRegion: (delayed) => void (delayed ? actions.regionDelayed() : actions.region()),
    copyTextOfRegion: () => void actions.copyText(),
  });

  const follow = () => {
    const s = shellSettings();
    if (s) updateCaptureSettings(s as never);
  };
  follow();
  subscribeShellSettings(follow);

  registerStartStep(13, () => installRegionListeners(env));
  registerStartStep(27, () =>
    installPasteIntake(document, {
      modalOpen: () => shellStatus().modal,
      done: () => showStatus(translate("app.statusPasted")),
      failed: (m) => showError(m),
    }),
  );
}
