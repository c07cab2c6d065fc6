import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTesting } from "../../ipc";
import { setCaptureHooks } from "../../capture/captureHooks";
import { captureIsUnsaved, type CaptureItem } from "../../capture/captureItem";
import { addCapture, captureListState, setActiveCapture, updateCapture } from "../../capture/captureList";
import { updateCaptureSettings } from "../../capture/captureSettings";
import { patchShellInfo } from "../../shell/info";
import type { Project } from "../../shell/settings";
import { patchShellSettings } from "../../shell/settingsLoader";
import { shellStatus } from "../../shell/status";
import type { FakeBridge } from "../../shell/testing/fakeBridge";
import type { Annotation } from "../annotations/types";
import { editRequest } from "../projects/editRequest";
import { autoSaveCapture, saveActive, saveActiveAs, saveAllUnsaved, saveQueuePendingForTesting } from "./saving";
import type { FakeFiles } from "./testing/fakeFiles";
import { startSavingPage } from "./testing/savingPage";

// The compositor draws the marks; here it only shows that they were applied.
vi.mock("../composite", () => ({
  composite: async (image: string, annotations: readonly unknown[]) =>
    annotations.length === 0 ? image : `${image}+${annotations.length}marks`,
}));

const FOLDER = "/home/u/Pictures/Corvalinth Screen Capture";
const mark = { id: "m1", type: "rect" } as unknown as Annotation;

let bridge: FakeBridge;
let fs: FakeFiles;

function png(tag: string): string {
  return `data:image/png;base64,${tag}`;
}

function item(id: string): CaptureItem {
  return captureListState().items.find((c) => c.id === id)!;
}

function written(): string[] {
  return [...fs.files.entries()].filter(([, v]) => v !== "").map(([k]) => k).sort();
}

beforeEach(async () => {
  vi.useRealTimers();
  ({ bridge, fs } = await startSavingPage(() => null, ["copy_image"]));
});
afterEach(() => setBridgeForTesting(null));

describe("save", () => {
  it("names a new file after the source and the time, in the default folder", async () => {
    addCapture(png("AAA"), "Mi Editor", 1);
    await saveActive();
    const [path] = written();
    expect(path).toMatch(new RegExp(`^${FOLDER}/mi-editor-\\d{8}-\\d{6}\\.png$`));
    const c = captureListState().items[0];
    expect(c.savedPath).toBe(path);
    expect(captureIsUnsaved(c)).toBe(false);
    expect(shellStatus().saved).toEqual({ path, captureId: c.id });
    expect(shellStatus().status).toBe("Saved to");
    await vi.waitFor(() => expect(bridge.store.get("recentSaved")).toEqual([path]));
  });

  it("uses the default base without a source or with names without source", async () => {
    addCapture(png("A"), null);
    await saveActive();
    patchShellSettings({ nameWithSource: false });
    addCapture(png("B"), "Firefox");
    await saveActive();
    const names = written().map((p) => p.slice(FOLDER.length + 1).replace(/\d{8}-\d{6}/, "T"));
    // Two saves in the same second take the counter.
    expect(names.every((n) => /^capture-T(-2)?\.png$/.test(n))).toBe(true);
    expect(names).toHaveLength(2);
  });

  it("two quick saves of a new capture write one file", async () => {
    fs.writeDelayMs = 10;
    addCapture(png("AAA"), "app");
    await Promise.all([saveActive(), saveActive()]);
    expect(written()).toHaveLength(1);
    expect(fs.writes.map((w) => w.path)).toEqual([written()[0], written()[0]]);
    expect(bridge.names("cmd").filter((n) => n === "unique_path")).toHaveLength(1);
    expect(saveQueuePendingForTesting()).toBe(0);
  });

  it("writes the marks, and writes over the same file after an edit", async () => {
    const id = addCapture(png("AAA"), "app");
    await saveActive();
    const path = item(id).savedPath!;
    updateCapture(id, (c) => ({ ...c, annotations: [mark] }));
    expect(captureIsUnsaved(item(id))).toBe(true);
    await saveActive();
    expect(written()).toEqual([path]);
    expect(fs.files.get(path)).toBe(`${png("AAA")}+1marks`);
    expect(captureIsUnsaved(item(id))).toBe(false);
    // Undoing back to the first state: saved again without writing, by the signature.
    updateCapture(id, (c) => ({ ...c, annotations: [] }));
    expect(captureIsUnsaved(item(id))).toBe(true);
  });

  it("a failed write shows its text, releases the reserved name and leaves the capture unsaved", async () => {
    fs.failWrite = { match: "BAD", error: "Permission denied (os error 13)" };
    const id = addCapture(png("BAD"), "app");
    await saveActive();
    expect(shellStatus().error).toBe("Permission denied (os error 13)");
    expect(fs.files.size).toBe(0);
    expect(bridge.names("cmd")).toContain("release_indexed_path");
    expect(captureIsUnsaved(item(id))).toBe(true);
    // The next save clears the error.
    fs.failWrite = null;
    await saveActive();
    expect(shellStatus().error).toBe("");
    expect(written()).toHaveLength(1);
  });

  it("saves into the active project with its prefix and number, and backs the file up", async () => {
    const project: Project = { id: "p1", name: "Client A", folder: "/pics/client-a", prefix: "client-a", lastUsed: 1 };
    patchShellInfo({ projects: [project], activeProjectId: "p1" });
    patchShellSettings({ backupOnSave: true, backupFolder: "/backup" });
    setCaptureHooks({ activeProjectId: () => "p1" });
    fs.files.set("/pics/client-a/client-a-007.png", "x");
    addCapture(png("AAA"), "Firefox ESR");
    await saveActive();
    expect(fs.files.has("/pics/client-a/client-a-008-firefox-esr.png")).toBe(true);
    await vi.waitFor(() => expect(fs.files.get("/backup/Client A/client-a-008-firefox-esr.png")).toBe(png("AAA")));
  });

  it("save and name asks the file-name field to open on the new file", async () => {
    addCapture(png("AAA"), "app");
    await saveActive(true);
    expect(editRequest()?.path).toBe(written()[0]);
  });

  it("does nothing without an open capture", async () => {
    await saveActive();
    await saveActiveAs();
    expect(bridge.names("cmd")).not.toContain("save_image");
  });
});

describe("save as", () => {
  it("proposes a name without reserving it, writes the chosen path and keeps it for later saves", async () => {
    const dialogs: Record<string, unknown>[] = [];
    bridge.ops.set("dialog.save", (a) => {
      dialogs.push(a);
      return "/elsewhere/mine.png";
    });
    const id = addCapture(png("AAA"), "app");
    await saveActiveAs();
    expect(dialogs[0].defaultPath).toMatch(new RegExp(`^${FOLDER}/app-\\d{8}-\\d{6}\\.png$`));
    expect(dialogs[0].filters).toEqual([{ name: "PNG", extensions: ["png"] }]);
    expect(written()).toEqual(["/elsewhere/mine.png"]);
    updateCapture(id, (c) => ({ ...c, annotations: [mark] }));
    await saveActive();
    expect(written()).toEqual(["/elsewhere/mine.png"]);
    expect(fs.files.get("/elsewhere/mine.png")).toContain("+1marks");
  });

  it("cancelling writes nothing", async () => {
    bridge.ops.set("dialog.save", () => null);
    addCapture(png("AAA"), "app");
    await saveActiveAs();
    expect(fs.files.size).toBe(0);
    expect(shellStatus().error).toBe("");
  });
});

describe("save all", () => {
  function three(): string[] {
    const ids: string[] = [];
    for (const tag of ["ONE", "TWO", "THREE"]) {
      ids.push(addCapture(png(tag), tag.toLowerCase()));
    }
    // Oldest first whatever the list order: the first added is the oldest.
    ids.forEach((id, i) => updateCapture(id, (c) => ({ ...c, createdAt: 1000 + i })));
    return ids;
  }

  it("saves oldest first and counts what was written", async () => {
    three();
    expect(await saveAllUnsaved()).toEqual({ saved: 3, failed: 0 });
    expect(fs.writes.map((w) => w.dataUrl)).toEqual([png("ONE"), png("TWO"), png("THREE")]);
    expect(shellStatus().status).toBe("Saved 3 capture(s)");
    expect(captureListState().items.filter(captureIsUnsaved)).toHaveLength(0);
    expect(await saveAllUnsaved()).toEqual({ saved: 0, failed: 0 });
  });

  it("with one failure reports both counts and the first failure, and that capture stays unsaved", async () => {
    const ids = three();
    fs.failWrite = { match: "TWO", error: "No space left on device (os error 28)" };
    expect(await saveAllUnsaved()).toEqual({ saved: 2, failed: 1 });
    expect(shellStatus().status).toBe("Saved 2 capture(s), 1 failed");
    expect(shellStatus().error).toBe("No space left on device (os error 28)");
    expect(ids.map((id) => captureIsUnsaved(item(id)))).toEqual([false, true, false]);
    expect(written()).toHaveLength(2);
  });

  it("a second save-all while one runs saves nothing and reports every unsaved capture as failed", async () => {
    three();
    fs.writeDelayMs = 5;
    const first = saveAllUnsaved();
    expect(await saveAllUnsaved()).toEqual({ saved: 0, failed: 3 });
    expect(await first).toEqual({ saved: 3, failed: 0 });
  });

  it("a save pressed during save-all writes the same file", async () => {
    const [, , newest] = three();
    fs.writeDelayMs = 5;
    setActiveCapture(newest);
    await Promise.all([saveAllUnsaved(), saveActive()]);
    expect(written()).toHaveLength(3);
  });
});

describe("automatic saving", () => {
  it("writes each new capture as taken, and a save during it writes the same file", async () => {
    updateCaptureSettings({ autoSave: true });
    fs.writeDelayMs = 10;
    const id = addCapture(png("AAA"), "app");
    updateCapture(id, (c) => ({ ...c, annotations: [mark] }));
    await saveActive();
    await vi.waitFor(() => expect(saveQueuePendingForTesting()).toBe(0));
    expect(written()).toHaveLength(1);
    expect(fs.writes.map((w) => w.dataUrl)).toEqual([png("AAA"), `${png("AAA")}+1marks`]);
    expect(captureIsUnsaved(item(id))).toBe(false);
  });

  it("marks the capture saved as taken, so marks drawn meanwhile count as a change", async () => {
    const id = addCapture(png("AAA"), "app");
    updateCapture(id, (c) => ({ ...c, annotations: [mark] }));
    await autoSaveCapture({ ...item(id), annotations: [] });
    expect(fs.writes.map((w) => w.dataUrl)).toEqual([png("AAA")]);
    expect(shellStatus().status).toBe("Auto-saved to");
    expect(captureIsUnsaved(item(id))).toBe(true);
  });

  it("opened, pasted and received images are not saved", async () => {
    updateCaptureSettings({ autoSave: true });
    addCapture(png("A"), null, null, "file");
    addCapture(png("B"), null, null, "paste");
    addCapture(png("C"), null, null, "lan");
    await new Promise((r) => setTimeout(r, 5));
    expect(bridge.names("cmd")).not.toContain("save_image");
  });
});
