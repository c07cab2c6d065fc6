import { beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "../shell/testing/fakeBridge";
import { setLanguageTagSourceForTesting } from "../shell/i18n";
import {
  checkForUpdatesInteractive,
  gateReason,
  gatherUnattendedStatus,
  installWithConfirmation,
  resetUpdatePolicyForTesting,
  setHistoryKeeper,
  setLossSummarySource,
  setSaveAllUnsaved,
  tryUnattendedInstall,
  unattendedStartReason,
  type StatusSources,
  type UnattendedStatus,
} from "./policy";
import { createUpdateStore, type UpdateStore } from "./updateStore";
import { fakeUpdater, type FakeUpdater } from "./testing";

const clear: UnattendedStatus = { enabled: true, windowVisible: false, unsavedCaptures: 0, busy: false };
const offered = { phase: "available" as const, version: "1.8.0" };
const NOW = 10_000_000_000;

describe("the unattended-install guard: each condition alone blocks", () => {
  const rows: [string, Partial<UnattendedStatus>, Partial<typeof offered> | null, { version: string; at: number } | null, string | null][] = [
    ["all clear", {}, null, null, null],
    ["automatic updates off", { enabled: false }, null, null, "disabled"],
    ["no version on offer", {}, { version: "" }, null, "nothing"],
    ["phase up to date", {}, { phase: "uptodate" as never }, null, "nothing"],
    ["phase downloading", {}, { phase: "downloading" as never }, null, "nothing"],
    ["an error with a version still tries", {}, { phase: "error" as never }, null, null],
    ["the window is visible", { windowVisible: true }, null, null, "window"],
    ["one unsaved capture", { unsavedCaptures: 1 }, null, null, "unsaved"],
    ["busy", { busy: true }, null, null, "busy"],
    ["this version failed 23 h ago", {}, null, { version: "1.8.0", at: NOW - 23 * 3_600_000 }, "retry"],
    ["this version failed 24 h ago", {}, null, { version: "1.8.0", at: NOW - 86_400_000 }, null],
    ["another version failed", {}, null, { version: "1.7.9", at: NOW - 1 }, null],
  ];
  it.each(rows)("%s", (_n, status, state, failed, reason) => {
    expect(unattendedStartReason({ ...clear, ...status }, { ...offered, ...state }, failed, NOW)).toBe(reason);
  });

  it("the gate before each stage checks the same conditions", () => {
    expect(gateReason(clear)).toBeNull();
    expect(gateReason({ ...clear, enabled: false })).toBe("disabled");
    expect(gateReason({ ...clear, windowVisible: true })).toBe("window");
    expect(gateReason({ ...clear, unsavedCaptures: 2 })).toBe("unsaved");
    expect(gateReason({ ...clear, busy: true })).toBe("busy");
  });
});

describe("gathering the status", () => {
  let bridge: FakeBridge;
  const sources = (patch: Partial<StatusSources> = {}): StatusSources => ({
    autoUpdate: () => true,
    windowVisible: async () => false,
    unsavedCaptures: () => 0,
    canvasHasContent: () => false,
    captureInProgress: () => false,
    dialogOpen: () => false,
    flowRunPending: () => false,
    ...patch,
  });
  beforeEach(() => {
    bridge = installFakeBridge();
    bridge.commands.set("region_in_progress", () => false);
  });

  it("each source alone makes the status block", async () => {
    expect(gateReason(await gatherUnattendedStatus(sources()))).toBeNull();
    const blocking: [Partial<StatusSources>, string][] = [
      [{ autoUpdate: () => false }, "disabled"],
      [{ windowVisible: async () => true }, "window"],
      [{ windowVisible: async () => Promise.reject(new Error("gone")) }, "window"],
      [{ unsavedCaptures: () => 1 }, "unsaved"],
      [{ canvasHasContent: () => true }, "unsaved"],
      [{ captureInProgress: () => true }, "busy"],
      [{ dialogOpen: () => true }, "busy"],
      [{ flowRunPending: () => true }, "busy"],
    ];
    for (const [patch, reason] of blocking) {
      expect(gateReason(await gatherUnattendedStatus(sources(patch)))).toBe(reason);
    }
  });

  it("region selection in progress, or a failed query, counts as busy", async () => {
    bridge.commands.set("region_in_progress", () => true);
    expect((await gatherUnattendedStatus(sources())).busy).toBe(true);
    bridge.commands.delete("region_in_progress");
    expect((await gatherUnattendedStatus(sources())).busy).toBe(true);
    expect(bridge.names("cmd")).toEqual(["region_in_progress", "region_in_progress"]);
  });
});

describe("the unattended road", () => {
  let bridge: FakeBridge;
  let updater: FakeUpdater;
  let store: UpdateStore;
  let status: UnattendedStatus;
  let metered: unknown;
  let clock: number;

  beforeEach(async () => {
    resetUpdatePolicyForTesting();
    bridge = installFakeBridge();
    metered = false;
    bridge.commands.set("network_is_metered", () => metered);
    bridge.commands.set("mark_relaunch_hidden", () => null);
    bridge.commands.set("clear_relaunch_hidden", () => null);
    bridge.commands.set("restart_app", () => null);
    updater = fakeUpdater();
    updater.offer = { version: "1.8.0" };
    clock = NOW;
    store = createUpdateStore({ updater, now: () => clock, language: () => "en", restart: async () => null });
    await store.check();
    status = { ...clear };
  });
  const attempt = () => tryUnattendedInstall(async () => status, store, () => clock);

  it("installs when all is clear, marking the relaunch just before installing", async () => {
    updater.onDownload = () => {
      expect(bridge.names("cmd")).not.toContain("mark_relaunch_hidden");
    };
    expect(await attempt()).toEqual({ kind: "installed" });
    expect(bridge.names("cmd")).toEqual(["network_is_metered", "network_is_metered", "network_is_metered", "mark_relaunch_hidden"]);
    expect(updater.handles[0].installed).toBe(1);
  });

  it.each([[null], [true], ["false"], [0]])("network_is_metered answering %j installs nothing", async (answer) => {
    metered = answer;
    expect(await attempt()).toBeNull();
    expect(updater.handles[0].downloads).toBe(0);
  });

  it("a failing network_is_metered installs nothing", async () => {
    bridge.commands.delete("network_is_metered");
    expect(await attempt()).toBeNull();
    expect(updater.handles[0].downloads).toBe(0);
  });

  it("showing the window during the download defers the install and clears the marker", async () => {
    updater.onDownload = () => {
      status = { ...status, windowVisible: true };
    };
    expect(await attempt()).toEqual({ kind: "deferred" });
    expect(bridge.names("cmd")).not.toContain("mark_relaunch_hidden");
    expect(bridge.names("cmd")).toContain("clear_relaunch_hidden");
    expect(store.get().phase).toBe("available");
    expect(updater.handles[0].installed).toBe(0);
  });

  it("a failed install blocks that version for 24 hours, not a newer one", async () => {
    updater.failInstall = "disk full";
    expect(await attempt()).toEqual({ kind: "error", error: "disk full" });
    expect(bridge.names("cmd").slice(-1)).toEqual(["clear_relaunch_hidden"]);
    updater.failInstall = null;
    clock += 86_399_999;
    expect(await attempt()).toBeNull();
    clock += 1;
    expect(await attempt()).toEqual({ kind: "installed" });
  });

  it("a newer version is tried at once after a failure of the older", async () => {
    updater.failInstall = "disk full";
    await attempt();
    updater.failInstall = null;
    updater.offer = { version: "1.8.1" };
    await store.check();
    expect(await attempt()).toEqual({ kind: "installed" });
  });

  it("a failed relaunch marker fails the install and clears it", async () => {
    bridge.commands.set("mark_relaunch_hidden", () => {
      throw new Error("sin app_data_dir");
    });
    expect(await attempt()).toEqual({ kind: "error", error: "sin app_data_dir" });
    expect(updater.handles[0].installed).toBe(0);
    expect(bridge.names("cmd").slice(-1)).toEqual(["clear_relaunch_hidden"]);
  });

  it("one attempt at a time", async () => {
    const first = attempt();
    expect(await attempt()).toBeNull();
    expect(await first).toEqual({ kind: "installed" });
  });
});

describe("the user's road", () => {
  let bridge: FakeBridge;
  let updater: FakeUpdater;
  let store: UpdateStore;
  let dialogs: Record<string, unknown>[];
  let answers: string[];

  beforeEach(async () => {
    resetUpdatePolicyForTesting();
    setLanguageTagSourceForTesting(() => "en-US");
    bridge = installFakeBridge();
    dialogs = [];
    answers = [];
    bridge.commands.set("bring_to_front", () => null);
    bridge.commands.set("native_dialog", (a) => {
      dialogs.push(a);
      return answers.shift() ?? "cancel";
    });
    bridge.ops.set("app.version", () => "1.7.0");
    updater = fakeUpdater();
    updater.offer = { version: "1.8.0", notes: "Faster captures" };
    store = createUpdateStore({ updater, now: () => 0, language: () => "en", restart: async () => null });
  });

  it("asks about unsaved captures and the Canvas and saves all first", async () => {
    setLossSummarySource(() => ({ captures: 2, lienzo: true }));
    setHistoryKeeper(async () => false);
    let saves = 0;
    setSaveAllUnsaved(async () => {
      saves += 1;
      setLossSummarySource(() => ({ captures: 0, lienzo: true }));
      return { saved: 2, failed: 0 };
    });
    answers = ["ok"];
    expect(await installWithConfirmation(store)).toEqual({ kind: "installed" });
    expect(dialogs).toHaveLength(1);
    expect(dialogs[0]).toMatchObject({
      kind: "warning",
      title: "Corvalinth Screen Capture v1.7.0",
      ok: "Save all and install",
      alt: "Install without saving",
      cancel: "Not now",
    });
    expect(String(dialogs[0].body)).toContain("2 unsaved capture(s) · the Canvas content");
    expect(String(dialogs[0].body)).toContain("the Canvas is lost anyway");
    expect(saves).toBe(1);
  });

  it("a failed save-all defers", async () => {
    setLossSummarySource(() => ({ captures: 1, lienzo: false }));
    setSaveAllUnsaved(async () => ({ saved: 0, failed: 1 }));
    answers = ["ok"];
    expect(await installWithConfirmation(store)).toEqual({ kind: "deferred" });
    expect(store.get().phase).toBe("available");
  });

  it.each([
    ["save-all rejects", async () => Promise.reject(new Error("saving is not installed"))],
    ["a capture is still unsaved after save-all", async () => ({ saved: 1, failed: 0 })],
  ])("defers when %s", async (_, save) => {
    setLossSummarySource(() => ({ captures: 1, lienzo: false }));
    setSaveAllUnsaved(save);
    answers = ["ok"];
    expect(await installWithConfirmation(store)).toEqual({ kind: "deferred" });
  });

  it("no dialog when the history keeps the captures and the Canvas is empty", async () => {
    setLossSummarySource(() => ({ captures: 3, lienzo: false }));
    setHistoryKeeper(async () => true);
    expect(await installWithConfirmation(store)).toEqual({ kind: "installed" });
    expect(dialogs).toHaveLength(0);
  });

  it("the interactive check offers the version with its notes, then installs", async () => {
    answers = ["ok"];
    await checkForUpdatesInteractive(store);
    expect(dialogs[0]).toMatchObject({ kind: "info", ok: "Install and restart", cancel: "Not now" });
    expect(String(dialogs[0].body)).toContain("v1.8.0");
    expect(String(dialogs[0].body)).toContain("What's new:\nFaster captures");
    expect(updater.handles.at(-1)!.installed).toBe(1);
  });

  it("the interactive check reports up to date and failures", async () => {
    updater.offer = null;
    await checkForUpdatesInteractive(store);
    expect(dialogs[0]).toMatchObject({ kind: "info", body: "You already have the latest version (v1.7.0)." });
    updater.failCheck = "no network";
    await checkForUpdatesInteractive(store);
    expect(dialogs[1]).toMatchObject({ kind: "error", body: "Update failed: no network" });
  });

  it("a second interactive check while the first dialog is open does nothing", async () => {
    let release!: (v: string) => void;
    bridge.commands.set("native_dialog", (a) => {
      dialogs.push(a);
      return new Promise<string>((r) => (release = r));
    });
    const first = checkForUpdatesInteractive(store);
    await new Promise((r) => setTimeout(r, 0));
    await checkForUpdatesInteractive(store);
    expect(dialogs).toHaveLength(1);
    release("cancel");
    await first;
  });
});
