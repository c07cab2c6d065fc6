// Switching automatic saving (the empty state's check box, the "autosave" file command). When
// it goes on with unsaved captures in the list, the user is offered to save those too.
import { translate } from "./i18n";
import { confirmDialog } from "./dialogs";
import { shellServices } from "./services";
import { patchShellSettings, shellSettings } from "./settingsLoader";
import { writeSetting } from "./settings";
import { errorMessage, showError } from "./status";

export async function setAutoSave(on: boolean): Promise<boolean> {
  const before = shellSettings()?.autoSave ?? false;
  patchShellSettings({ autoSave: on });
  try {
    await writeSetting("autoSave", on);
  } catch (e) {
    patchShellSettings({ autoSave: before });
    showError(errorMessage(e));
    return false;
  }
  const svc = shellServices();
  const n = svc.unsavedCaptureCount();
  if (on && n > 0) {
    const saveThem = await confirmDialog({
      title: translate("app.autoSaveOfferTitle"),
      body: translate("app.autoSaveOfferBody", { n }),
      ok: translate("app.autoSaveOfferOk", { n }),
      cancel: translate("app.autoSaveOfferNo"),
    });
    if (saveThem) await svc.saveAllUnsaved();
  }
  return true;
}
