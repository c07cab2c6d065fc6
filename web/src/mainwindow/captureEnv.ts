// The capture environment of the layout's own capture controls (window pick, monitor chips):
// the status line and the busy flag of the shell.
import { defaultCaptureEnv } from "../capture/env";
import type { CaptureEnv } from "../capture/actions";
import { clearError, showError, showStatus, whileBusy } from "../shell/status";

let env: CaptureEnv | null = null;

export function layoutCaptureEnv(): CaptureEnv {
  if (env) return env;
  let release: (() => void) | null = null;
  env = defaultCaptureEnv({
    showStatus,
    showStatusError: (text) => (text === "" ? clearError() : showError(text)),
    setCapturing: (on) => {
      if (on && !release) void whileBusy(() => new Promise<void>((resolve) => (release = resolve)));
      else if (!on && release) {
        release();
        release = null;
      }
    },
  });
  return env;
}
