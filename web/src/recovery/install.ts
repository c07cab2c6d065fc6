// Starts the recovery of unsaved captures with the main window's shell (start-up step 24): it
// waits for the settings, restores what the last session left, and from then on keeps the
// recovery store equal to the unsaved captures of the list and of its buffer of closed ones.
import { invoke } from "../ipc";
import type { CaptureItem } from "../capture/captureItem";
import { captureListState, insertCaptureItems, subscribeCaptureList } from "../capture/captureList";
import { consoleFailure } from "../history/log";
import { historyMirror } from "../history/service";
import { translate } from "../shell/i18n";
import { registerStartStep } from "../shell/services";
import { shellSettings, subscribeShellSettings } from "../shell/settingsLoader";
import { showStatus, showToast } from "../shell/status";
import { createRecoverySync } from "./recoverySync";

function watched(): readonly CaptureItem[] {
  const s = captureListState();
  return s.closed ? [...s.items, ...s.closed.items] : s.items;
}

// The restored captures go first, under the list's limit (evicted ones go to the history); the
// first becomes active when none was. The start-up's own status texts (the shortcuts being
// ready) arrive at about the same time and may replace the status line at once, so the count
// is also shown as a toast, which stays for its own time.
export function restoreIntoList(items: CaptureItem[]): void {
  const active = captureListState().activeId ?? items[0].id;
  insertCaptureItems(items, active);
  const text = translate("app.statusRecovered", { n: items.length });
  showStatus(text);
  showToast(text);
}

let installed = false;

export function installRecovery(): void {
  if (installed) return;
  installed = true;
  registerStartStep(24, () => {
    const sync = createRecoverySync({
      store: {
        put: (id, meta, image) => invoke("recovery_put", { id, meta, image }),
        remove: (ids) => invoke("recovery_remove", { ids }),
        list: () => invoke("recovery_list"),
        clear: () => invoke("recovery_clear"),
      },
      watched,
      restore: restoreIntoList,
      log: consoleFailure,
      beforeRemove: () => historyMirror.settled(),
    });
    const follow = () => {
      const s = shellSettings();
      sync.setSetting(s ? s.recoverUnsaved !== false : null);
    };
    follow();
    const stopSettings = subscribeShellSettings(follow);
    const stopList = subscribeCaptureList(() => sync.changed());
    return () => {
      stopSettings();
      stopList();
      sync.stop();
    };
  });
}
