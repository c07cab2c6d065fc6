import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setBridgeForTesting } from "../ipc";
import { setLanguageTagSourceForTesting } from "./i18n";
import { requestQuit } from "./quit";
import { resetShellServicesForTesting, setShellServices } from "./services";
import { resetShellStatusForTesting, shellStatus } from "./status";
import { installFakeBridge, type FakeBridge } from "./testing/fakeBridge";

let fake: FakeBridge;
let dialogs: Record<string, unknown>[];
let answers: (string | Error)[];

beforeEach(() => {
  setLanguageTagSourceForTesting(() => "en-US");
  resetShellServicesForTesting();
  resetShellStatusForTesting();
  fake = installFakeBridge();
  dialogs = [];
  answers = [];
  for (const c of ["quit_app", "bring_to_front", "show_main_window", "recovery_clear"]) fake.commands.set(c, () => null);
  fake.commands.set("native_dialog", (a) => {
    dialogs.push(a);
    const next = answers.shift() ?? "cancel";
    if (next instanceof Error) throw next;
    return next;
  });
});
afterEach(() => setBridgeForTesting(null));

const cmds = () => fake.names("cmd").filter((n) => n !== "native_dialog");

describe("quit request", () => {
  it("quits without a dialog when nothing is unsaved", async () => {
    expect(await requestQuit()).toBe("quit");
    expect(cmds()).toEqual(["quit_app"]);
    expect(dialogs).toHaveLength(0);
  });

  it("quits without a dialog when the history takes every unsaved capture", async () => {
    setShellServices({ unsavedCaptureCount: () => 2, mirrorCapturesToHistory: async () => true });
    expect(await requestQuit()).toBe("quit");
    expect(dialogs).toHaveLength(0);
  });

  it("asks only the loss question for unsaved Canvas work", async () => {
    setShellServices({ canvasHasContent: () => true });
    answers = ["ok"];
    expect(await requestQuit()).toBe("quit");
    expect(dialogs).toHaveLength(1);
    expect(dialogs[0]).toMatchObject({
      title: "Quit Corvalinth Screen Capture",
      kind: "warning",
      ok: "Quit without saving",
      cancel: "Cancel",
      alt: null,
    });
    expect(String(dialogs[0].body)).toContain("the Canvas content");
    expect(cmds()).toEqual(["bring_to_front", "quit_app"]);
  });

  it("saves all and quits, or stays with the window shown when a save fails", async () => {
    let failed = 0;
    let unsaved = 3;
    setShellServices({
      unsavedCaptureCount: () => unsaved,
      saveAllUnsaved: async () => {
        const r = { saved: unsaved - failed, failed };
        unsaved = failed;
        return r;
      },
    });
    answers = ["ok"];
    expect(await requestQuit()).toBe("quit");
    expect(String(dialogs[0].body)).toContain("3 unsaved capture(s)");
    expect(dialogs[0].ok).toBe("Save all and quit");
    failed = 1;
    unsaved = 3;
    fake.calls.length = 0;
    answers = ["ok"];
    expect(await requestQuit()).toBe("stayed");
    expect(cmds()).toEqual(["bring_to_front", "show_main_window"]);
  });

  it.each([
    ["save-all is not there", async () => Promise.reject(new Error("saving is not installed"))],
    ["a capture changed while saving", async () => ({ saved: 2, failed: 0 })],
  ])("stays with the window shown when %s", async (_, saveAllUnsaved) => {
    setShellServices({ unsavedCaptureCount: () => 2, saveAllUnsaved });
    answers = ["ok"];
    expect(await requestQuit()).toBe("stayed");
    expect(cmds()).toEqual(["bring_to_front", "show_main_window"]);
  });

  it("after 'Don't save' asks again and clears recovery before quitting", async () => {
    setShellServices({ unsavedCaptureCount: () => 1, canvasHasContent: () => true });
    answers = ["cancel", "ok"];
    expect(await requestQuit()).toBe("quit");
    expect(String(dialogs[0].body)).toContain("1 unsaved capture(s) · the Canvas content");
    expect(String(dialogs[0].body)).toContain("Canvas is lost anyway");
    expect(cmds()).toEqual(["bring_to_front", "bring_to_front", "recovery_clear", "quit_app"]);
  });

  it("counts the captures behind the full-list notice and asks about them after saving the list", async () => {
    let unsaved = 2;
    setShellServices({
      unsavedCaptureCount: () => unsaved,
      unsavedBehindNoticeCount: () => 3,
      saveAllUnsaved: async () => {
        const r = { saved: unsaved, failed: 0 };
        unsaved = 0;
        return r;
      },
    });
    answers = ["ok", "cancel"];
    expect(await requestQuit()).toBe("stayed");
    expect(String(dialogs[0].body)).toContain("5 unsaved capture(s)");
    expect(String(dialogs[1].body)).toContain("3 unsaved capture(s)");
    expect(cmds()).not.toContain("quit_app");

    // Only captures behind the notice: the loss question alone, and recovery cleared on leaving.
    unsaved = 0;
    dialogs = [];
    fake.calls.length = 0;
    answers = ["ok"];
    expect(await requestQuit()).toBe("quit");
    expect(dialogs).toHaveLength(1);
    expect(String(dialogs[0].body)).toContain("3 unsaved capture(s)");
    expect(cmds()).toEqual(["bring_to_front", "recovery_clear", "quit_app"]);
  });

  it("a failed dialog counts as no", async () => {
    setShellServices({ unsavedCaptureCount: () => 1 });
    answers = [new Error("no display"), new Error("no display")];
    expect(await requestQuit()).toBe("stayed");
    expect(cmds()).not.toContain("quit_app");
  });

  it("handles one request at a time and shows a failure as the error", async () => {
    fake.commands.set("quit_app", () => {
      throw new Error("no se pudo salir");
    });
    const first = requestQuit();
    expect(await requestQuit()).toBe("busy");
    expect(await first).toBe("stayed");
    expect(shellStatus().error).toBe("no se pudo salir");
    fake.commands.set("quit_app", () => null);
    expect(await requestQuit()).toBe("quit");
  });
});
