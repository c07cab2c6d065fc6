// The page as the saving and project tests meet it: every store it uses fresh, English texts, a
// fake core with the in-memory folders, the settings loaded and saving installed.
import { resetCaptureHooksForTesting, setCaptureHooks, type CaptureHooks } from "../../../capture/captureHooks";
import { resetCaptureListForTesting } from "../../../capture/captureList";
import { resetCaptureSettingsForTesting } from "../../../capture/captureSettings";
import { setLanguageTagSourceForTesting } from "../../../shell/i18n";
import { resetShellInfoForTesting } from "../../../shell/info";
import { resetShellServicesForTesting } from "../../../shell/services";
import { resetSettingsStoreForTesting } from "../../../shell/settings";
import { resetShellSettingsForTesting, runSettingsLoader } from "../../../shell/settingsLoader";
import { resetShellStatusForTesting } from "../../../shell/status";
import { installFakeBridge, type FakeBridge } from "../../../shell/testing/fakeBridge";
import { installSaving } from "../install";
import { installFakeFiles, type FakeFiles } from "./fakeFiles";

export interface SavingPage {
  bridge: FakeBridge;
  fs: FakeFiles;
}

// `commands` are core commands the tests let succeed without an answer; `activeProjectId` is the
// capture list's view of the active project.
export async function startSavingPage(
  activeProjectId: CaptureHooks["activeProjectId"],
  commands: readonly string[] = [],
): Promise<SavingPage> {
  setLanguageTagSourceForTesting(() => "en-US");
  resetShellServicesForTesting();
  resetShellSettingsForTesting();
  resetShellStatusForTesting();
  resetShellInfoForTesting();
  resetSettingsStoreForTesting();
  resetCaptureListForTesting();
  resetCaptureHooksForTesting();
  resetCaptureSettingsForTesting();
  const bridge = installFakeBridge({ language: "en" });
  for (const c of ["set_hide_on_capture", "set_dock_mode", "ollama_status", ...commands]) bridge.commands.set(c, () => null);
  const fs = installFakeFiles(bridge);
  await runSettingsLoader();
  installSaving();
  setCaptureHooks({ activeProjectId });
  return { bridge, fs };
}
