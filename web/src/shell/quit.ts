// The quit request (tray, menu button, `menu-quit`): nothing unsaved is lost without the user
// saying so. One request at a time.
import { invoke } from "../ipc";
import { confirmDialog } from "./dialogs";
import { translate } from "./i18n";
import { shellServices } from "./services";
import { errorMessage, showError } from "./status";

let quitting = false;

export type QuitOutcome = "quit" | "stayed" | "busy";

function quiet(p: Promise<unknown>): Promise<void> {
  return p.then(
    () => undefined,
    () => undefined,
  );
}

async function run(): Promise<QuitOutcome> {
  const svc = shellServices();
  let unsaved = svc.unsavedCaptureCount();
  // Unsaved captures that the history takes in full are safe: they can be reopened from there.
  if (unsaved > 0 && (await svc.mirrorCapturesToHistory().catch(() => false))) unsaved = 0;
  // Captures pushed out of a full list that the history could not take wait behind the
  // full-list notice: quitting loses them as surely as the unsaved ones of the list.
  const behind = svc.unsavedBehindNoticeCount();
  const canvas = svc.canvasHasContent();
  if (unsaved === 0 && behind === 0 && !canvas) {
    await invoke("quit_app");
    return "quit";
  }
  const lossOf = (captures: number) => {
    const parts: string[] = [];
    if (captures > 0) parts.push(translate("update.lossCaptures", { count: captures }));
    if (canvas) parts.push(translate("update.lossLienzo"));
    return parts.join(" · ");
  };
  let what = lossOf(unsaved + behind);
  const title = translate("app.quitTitle");
  await quiet(invoke("bring_to_front"));

  if (unsaved > 0) {
    const saveAll = await confirmDialog({
      title,
      body: translate(canvas ? "app.quitSaveBodyLienzo" : "app.quitSaveBody", { what }),
      kind: "warning",
      ok: translate("app.quitSaveAll"),
      cancel: translate("app.quitDontSave"),
    });
    if (saveAll) {
      // Quits only when everything is on disk: a failed save, a save-all that could not run, or
      // a capture changed while saving keeps the program running with its window shown.
      const result = await svc.saveAllUnsaved().catch(() => null);
      if (!result || result.failed > 0 || svc.unsavedCaptureCount() > 0) {
        await quiet(invoke("show_main_window"));
        return "stayed";
      }
      if (behind === 0) {
        await invoke("quit_app");
        return "quit";
      }
      // What save-all cannot reach is still asked about.
      what = lossOf(behind);
    }
    await quiet(invoke("bring_to_front"));
  }

  const leave = await confirmDialog({
    title,
    body: translate("app.quitLossBody", { what }),
    kind: "warning",
    ok: translate("app.quitWithoutSaving"),
    cancel: translate("common.cancel"),
  });
  if (!leave) return "stayed";
  // The discarded captures are not offered again at the next start.
  if (unsaved > 0 || behind > 0) await quiet(invoke("recovery_clear"));
  await invoke("quit_app");
  return "quit";
}

export async function requestQuit(): Promise<QuitOutcome> {
  if (quitting) return "busy";
  quitting = true;
  try {
    return await run();
  } catch (e) {
    showError(errorMessage(e));
    return "stayed";
  } finally {
    quitting = false;
  }
}
