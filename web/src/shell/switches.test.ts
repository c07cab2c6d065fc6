import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setBridgeForTesting } from "../ipc";
import { setAutoSave } from "./autoSaveSwitch";
import { setLanguageTagSourceForTesting } from "./i18n";
import { resetShellServicesForTesting, setShellServices } from "./services";
import { resetSettingsStoreForTesting } from "./settings";
import { resetShellSettingsForTesting, runSettingsLoader, shellSettings } from "./settingsLoader";
import { resetShellStatusForTesting, shellStatus } from "./status";
import { stepTheme, themeButtonTitle } from "./themeButton";
import { installFakeBridge, type FakeBridge } from "./testing/fakeBridge";

let fake: FakeBridge;
let dialogs: Record<string, unknown>[];
let savedAll: number;

beforeEach(async () => {
  setLanguageTagSourceForTesting(() => "en-US");
  resetShellServicesForTesting();
  resetShellSettingsForTesting();
  resetShellStatusForTesting();
  resetSettingsStoreForTesting();
  fake = installFakeBridge();
  dialogs = [];
  savedAll = 0;
  for (const c of ["set_native_theme", "set_hide_on_capture", "set_dock_mode", "ollama_status"]) fake.commands.set(c, () => null);
  fake.commands.set("native_dialog", (a) => {
    dialogs.push(a);
    return "cancel";
  });
  setShellServices({ saveAllUnsaved: async () => ({ saved: ++savedAll, failed: 0 }) });
  await runSettingsLoader();
});
afterEach(() => setBridgeForTesting(null));

describe("theme button", () => {
  it("steps through light, dark and system, storing each and sending each to the core", async () => {
    let theme = "system";
    for (const expected of ["light", "dark", "system"]) {
      theme = await stepTheme(theme);
      expect(theme).toBe(expected);
      expect(fake.saved.get("theme")).toBe(expected);
    }
    const sent = fake.calls.filter((c) => c.name === "set_native_theme").map((c) => c.args.theme);
    expect(sent.slice(-3)).toEqual(["light", "dark", "system"]);
    expect(themeButtonTitle("system")).toBe("Theme: Match system. Click → Light");
    expect(themeButtonTitle("blue")).toBe("Theme: Match system. Click → Match system");
  });

  it("keeps the new theme on screen and shows the failure when storing fails", async () => {
    fake.failSave = "Permission denied (os error 13)";
    expect(await stepTheme("dark")).toBe("system");
    expect(shellStatus().error).toBe("Permission denied (os error 13)");
    expect(fake.calls.filter((c) => c.name === "set_native_theme").at(-1)?.args.theme).toBe("system");
  });
});

describe("automatic-saving switch", () => {
  it("offers to save the unsaved captures and leaves them when declined", async () => {
    setShellServices({ unsavedCaptureCount: () => 3 });
    expect(await setAutoSave(true)).toBe(true);
    expect(shellSettings()?.autoSave).toBe(true);
    expect(fake.saved.get("autoSave")).toBe(true);
    expect(dialogs).toHaveLength(1);
    expect(dialogs[0]).toMatchObject({ title: "Save automatically", ok: "Save the 3", cancel: "Only new ones" });
    expect(savedAll).toBe(0);
  });

  it("turns back and shows the failure when storing fails", async () => {
    fake.failSave = "Read-only file system (os error 30)";
    expect(await setAutoSave(true)).toBe(false);
    expect(shellSettings()?.autoSave).toBe(false);
    expect(shellStatus().error).toBe("Read-only file system (os error 30)");
    expect(dialogs).toHaveLength(0);
  });
});
