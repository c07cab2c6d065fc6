import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setBridgeForTesting } from "../ipc";
import { setLanguage, setLanguageTagSourceForTesting } from "./i18n";
import {
  acceptAgreement,
  addRecentSaved,
  applyAutostart,
  captureDelayOf,
  defaultSaveFolder,
  isAgreementAccepted,
  loadSettings,
  readActiveProject,
  readProjects,
  readRecentSaved,
  removeRecentSaved,
  renameRecentSaved,
  resetSettingsStoreForTesting,
  toolOf,
  writeSetting,
} from "./settings";
import { installFakeBridge, type FakeBridge } from "./testing/fakeBridge";

let fake: FakeBridge;
function fresh(initial: Record<string, unknown> = {}) {
  resetSettingsStoreForTesting();
  fake = installFakeBridge(initial);
}
beforeEach(() => {
  setLanguageTagSourceForTesting(() => "en-US");
  fresh();
});
afterEach(() => setBridgeForTesting(null));

describe("loadSettings", () => {
  it("reads every key as its default on a fresh profile, the prompt in the current language", async () => {
    const s = await loadSettings();
    expect(Object.keys(s)).toHaveLength(42);
    expect(s).toMatchObject({
      language: "auto", theme: "system", autostart: true, autoUpdate: true, dockMode: "auto",
      hideOnCapture: true, regionLegacy: false, captureDelay: 0, copyOnCapture: true, autoSave: false,
      saveFolder: null, nameWithSource: true, recoverUnsaved: true, backupFolder: null, backupOnSave: false,
      lastColor: "#ff3b30", lastTool: "arrow", arrowStyle: "classic", spotlightShape: "rect", spotlightDim: 0.65,
      blurMode: "pixel", blurStrength: 2.5, blurBorder: false, measureUnit: "px", textScale: "m", strokeScale: "m",
      visionModel: null, nativeOcr: true, ollamaHost: "http://localhost:11434", webhookUrl: "",
      webhookHeaderName: "", webhookHeaderValue: "", webhookIncludeImage: true, webhookIncludeOcr: true,
      flowsEnabled: false, flowsAutoEnabled: true, lienzoEnabled: true, lanShareEnabled: false,
      lanDeviceName: "", agentMcpEnabled: false, agentMcpToken: "",
    });
    expect(s.defaultPrompt).toBe("Describe in detail, in English, what this image shows.");
    setLanguage("es");
    expect((await loadSettings()).defaultPrompt).toBe("Describí en detalle y en español qué se ve en esta imagen.");
    expect(fake.names("op").filter((n) => n === "store.load")).toHaveLength(1);
    expect(fake.names("op")).not.toContain("store.set");
  });

  it("uses stored false, 0 and empty texts, reads null as the default and never fails on wrong types", async () => {
    fresh({ autostart: false, captureDelay: 0, webhookUrl: "", theme: null, language: "es",
      hideOnCapture: "yes", blurStrength: "2", saveFolder: 5, projects: "x", lastTool: "crop", captureDelay2: 1 });
    const s = await loadSettings();
    expect(s.autostart).toBe(false);
    expect(s.captureDelay).toBe(0);
    expect(s.webhookUrl).toBe("");
    expect(s.theme).toBe("system");
    expect(s.language).toBe("es");
    expect(s.hideOnCapture).toBe(true);
    expect(s.blurStrength).toBe(2.5);
    expect(s.saveFolder).toBeNull();
    expect(s.lastTool).toBe("crop");
    expect(await readProjects()).toEqual([]);
  });

  it("fails every operation of the page once opening failed, without trying again", async () => {
    fake.failLoad = "el archivo settings.json no es un objeto JSON válido";
    await expect(loadSettings()).rejects.toThrow("no es un objeto JSON válido");
    fake.failLoad = null;
    await expect(isAgreementAccepted()).rejects.toThrow("no es un objeto JSON válido");
    expect(fake.names("op").filter((n) => n === "store.load")).toHaveLength(1);
  });

  it.each([
    [7, 0], [3, 3], [5, 5], [10, 10], ["5", 0], [null, 0],
  ])("a stored capture delay of %j reads as %j", (v, out) => {
    expect(captureDelayOf(v)).toBe(out);
  });

  it("reads the crop tool as select", () => {
    expect(toolOf("crop")).toBe("select");
    expect(toolOf("rect")).toBe("rect");
  });
});

describe("writeSetting", () => {
  it("stores and saves one key", async () => {
    await writeSetting("theme", "dark");
    expect(fake.saved.get("theme")).toBe("dark");
  });

  it("puts back the previous value, or removes a new key, when saving fails", async () => {
    fresh({ theme: "light" });
    fake.failSave = "Read-only file system (os error 30)";
    await expect(writeSetting("theme", "dark")).rejects.toThrow("Read-only file system (os error 30)");
    expect(fake.store.get("theme")).toBe("light");
    await expect(writeSetting("autoSave", true)).rejects.toThrow("os error 30");
    expect(fake.store.has("autoSave")).toBe(false);
    expect((await loadSettings()).autoSave).toBe(false);
  });
});

describe("recently saved files", () => {
  it("moves a known path to the head and keeps at most ten", async () => {
    fresh({ recentSaved: ["/a", "/b", "/c", "/d"] });
    await addRecentSaved("/c");
    expect(await readRecentSaved()).toEqual(["/c", "/a", "/b", "/d"]);
    for (let i = 0; i < 10; i++) await addRecentSaved(`/n${i}`);
    const list = await readRecentSaved();
    expect(list).toHaveLength(10);
    expect(list[0]).toBe("/n9");
    expect(list).not.toContain("/c");
    expect(fake.saved.get("recentSaved")).toEqual(list);
  });

  it("renames every entry and keeps the first occurrence", async () => {
    fresh({ recentSaved: ["A", "C", "B"] });
    await renameRecentSaved("A", "B");
    expect(await readRecentSaved()).toEqual(["B", "C"]);
    fresh({ recentSaved: ["C"] });
    await renameRecentSaved("A", "B");
    await renameRecentSaved("C", "C");
    expect(fake.names("op")).not.toContain("store.set");
  });

  it("stores a removal only when something was dropped", async () => {
    fresh({ recentSaved: ["A", "B"] });
    await removeRecentSaved(["X"]);
    expect(fake.names("op")).not.toContain("store.set");
    await removeRecentSaved(["A", "X"]);
    expect(fake.saved.get("recentSaved")).toEqual(["B"]);
  });
});

describe("agreement, projects, folders and launch at login", () => {
  it("accepts only the current agreement version", async () => {
    fresh({ eulaAccepted: "1.0" });
    expect(await isAgreementAccepted()).toBe(false);
    await acceptAgreement();
    expect(fake.saved.get("eulaAccepted")).toBe("1.1");
    expect(await isAgreementAccepted()).toBe(true);
  });

  it("reports a failed acceptance and leaves the new value in the open store", async () => {
    fake.failSave = "No space left on device (os error 28)";
    await expect(acceptAgreement()).rejects.toThrow("os error 28");
    expect(fake.store.get("eulaAccepted")).toBe("1.1");
  });

  it("sorts projects by last use, newest first, and reads the active one", async () => {
    fresh({
      projects: [
        { id: "a1-0", name: "Old", folder: "/p/old", prefix: "old", lastUsed: 1 },
        { id: "a2-1", name: "New", folder: "/p/new", prefix: "new", lastUsed: 5 },
        "broken",
      ],
      activeProjectId: "a2-1",
    });
    expect((await readProjects()).map((p) => p.name)).toEqual(["New", "Old"]);
    expect(await readActiveProject()).toBe("a2-1");
  });

  it("uses the stored save folder, else Pictures joined with the product's folder", async () => {
    expect(await defaultSaveFolder("/data/shots")).toBe("/data/shots");
    expect(await defaultSaveFolder("")).toBe("/home/u/Pictures/Corvalinth Screen Capture");
    expect(await defaultSaveFolder(null)).toBe("/home/u/Pictures/Corvalinth Screen Capture");
  });

  it("switches launch at login on, and off only when it is on, ignoring failures", async () => {
    await applyAutostart(true);
    expect(fake.autostart).toBe(true);
    await applyAutostart(false);
    expect(fake.autostart).toBe(false);
    fake.calls.length = 0;
    await applyAutostart(false);
    expect(fake.names("op")).toEqual(["autostart.isEnabled"]);
    fake.ops.delete("autostart.enable");
    await expect(applyAutostart(true)).resolves.toBeUndefined();
  });
});
