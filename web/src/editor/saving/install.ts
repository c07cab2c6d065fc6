// Puts saving into the main window: the save-all of the shell (menu, keys, quit, updates), the
// capture list's automatic saving and "Save them", and the automatic-saving target shown on the
// empty state, resolved again whenever `saveFolder` changes.
import { setCaptureHooks } from "../../capture/captureHooks";
import { patchShellInfo } from "../../shell/info";
import { setShellServices } from "../../shell/services";
import { defaultSaveFolder } from "../../shell/settings";
import { shellSettings, subscribeShellSettings } from "../../shell/settingsLoader";
import { autoSaveCapture, saveAllUnsaved, saveBatch } from "./saving";

// Called once by the main page.
export function installSaving(): void {
  setShellServices({ saveAllUnsaved });
  setCaptureHooks({
    autoSave: async (item) => {
      const saved = await autoSaveCapture(item);
      return { id: saved.id, savedPath: saved.path, savedSig: saved.signature };
    },
    saveBatch: async (items) => (await saveBatch(items)).map((s) => ({ id: s.id, savedPath: s.path, savedSig: s.signature })),
  });

  let folderSetting: string | null | undefined;
  const follow = () => {
    const s = shellSettings();
    if (!s || s.saveFolder === folderSetting) return;
    folderSetting = s.saveFolder;
    defaultSaveFolder(s.saveFolder)
      .then((saveFolder) => {
        if (shellSettings()?.saveFolder === s.saveFolder) patchShellInfo({ saveFolder });
      })
      .catch(() => {});
  };
  subscribeShellSettings(follow);
  follow();
}
