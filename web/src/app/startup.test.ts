import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { deliverEvent, setBridgeForTesting } from "../ipc";
import { setLanguage, setLanguageTagSourceForTesting } from "../shell/i18n";
import { resetShellInfoForTesting, shellInfo } from "../shell/info";
import { registerStartStep, resetShellServicesForTesting, resetStartStepsForTesting, setShellServices } from "../shell/services";
import { resetSettingsStoreForTesting } from "../shell/settings";
import { resetShellSettingsForTesting } from "../shell/settingsLoader";
import { resetShellStatusForTesting, shellStatus } from "../shell/status";
import { startMainShell } from "./startup";
import { installFakeBridge, type FakeBridge } from "../shell/testing/fakeBridge";

const settle = () => new Promise((r) => setTimeout(r, 20));
let fake: FakeBridge;
let stop: (() => void) | null = null;

beforeEach(() => {
  setLanguageTagSourceForTesting(() => "es-AR");
  resetShellServicesForTesting();
  // The application always installs the agent switch before the settings are applied.
  setShellServices({ setAgentServer: async () => undefined });
  resetShellSettingsForTesting();
  resetShellStatusForTesting();
  resetShellInfoForTesting();
  resetStartStepsForTesting();
  resetSettingsStoreForTesting();
  fake = installFakeBridge({ captureDelay: 5, autostart: true, recentSaved: ["/p/a.png", "/p/gone.png"] });
});
afterEach(() => {
  stop?.();
  stop = null;
  setBridgeForTesting(null);
});

describe("main window start-up", () => {
  it("goes through every step although no feature command exists yet", async () => {
    // Every command answers like one that is not built: unknown, or the core's placeholder.
    fake.commands.clear();
    fake.commands.set("list_monitors", () => {
      throw new Error("Esta función todavía no está disponible.");
    });
    const late: number[] = [];
    registerStartStep(19, () => {
      late.push(19);
    });
    registerStartStep(9, () => {
      throw new Error("piece broken");
    });
    registerStartStep(27, () => {
      late.push(27);
    });
    stop = startMainShell();
    await settle();
    expect(late).toEqual([19, 27]);
    expect(shellStatus().error).toBe("Esta función todavía no está disponible.");
    const cmds = fake.names("cmd");
    expect(cmds.indexOf("list_monitors")).toBeLessThan(cmds.indexOf("set_capture_delay"));
    for (const c of ["screen_capture_allowed", "native_ocr_engine", "lan_set_pending", "set_app_language", "sync_file_menu"]) {
      expect(cmds).toContain(c);
    }
    expect(fake.autostart).toBe(true);
  });

  it("offers only the last session's files that still exist and forgets the others", async () => {
    fake.commands.set("existing_paths", (a) => (a.paths as string[]).filter((p) => p !== "/p/gone.png"));
    fake.commands.set("list_monitors", () => [{ id: 0, name: "DUMMY0", x: 0, y: 0, width: 1920, height: 1080, is_primary: true }]);
    fake.ops.set("app.version", () => "1.7.0");
    stop = startMainShell();
    await settle();
    expect(shellInfo().recentOffered).toEqual(["/p/a.png"]);
    expect(fake.saved.get("recentSaved")).toEqual(["/p/a.png"]);
    expect(shellInfo().version).toBe("1.7.0");
    expect(shellInfo().monitors).toHaveLength(1);
    expect(shellInfo().saveFolder).toBe("/home/u/Pictures/Corvalinth Screen Capture");
  });

  it("sends the capture delay and language once, and again when they change", async () => {
    fake.commands.set("set_capture_delay", () => null);
    fake.commands.set("set_app_language", () => null);
    stop = startMainShell();
    await settle();
    const sent = (name: string) => fake.calls.filter((c) => c.name === name).map((c) => Object.values(c.args)[0]);
    expect(sent("set_capture_delay").at(-1)).toBe(5);
    expect(sent("set_app_language")).toEqual(["es"]);
    setLanguage("en");
    expect(sent("set_app_language")).toEqual(["es", "en"]);
  });

  it("routes dock and menu events to the shell actions until it goes away", async () => {
    const seen: string[] = [];
    setShellServices({ captureScreen: (d) => seen.push(`screen ${d}`), captureRegion: (d) => seen.push(`region ${d}`) });
    stop = startMainShell();
    await settle();
    deliverEvent("dock-capture-screen", null);
    deliverEvent("dock-capture-region-delayed", null);
    expect(seen).toEqual(["screen false", "region true"]);
    stop();
    stop = null;
    deliverEvent("dock-capture-screen", null);
    expect(seen).toHaveLength(2);
  });
});
