import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTesting } from "../../ipc";
import { captureIsUnsaved } from "../../capture/captureItem";
import { addCapture, captureListState, updateCapture } from "../../capture/captureList";
import { shellInfo } from "../../shell/info";
import { patchShellSettings } from "../../shell/settingsLoader";
import { shellStatus } from "../../shell/status";
import type { FakeBridge } from "../../shell/testing/fakeBridge";
import { saveActive } from "../saving/saving";
import type { FakeFiles } from "../saving/testing/fakeFiles";
import { startSavingPage } from "../saving/testing/savingPage";
import { requestNameEdit, takeNameEdit } from "./editRequest";
import { cleanStem, commitName, reservedPart } from "./fileName";
import { backupNow, createProject, moveToProject, removeProject, renameSaved, selectProject } from "./projects";

const PICS = "/home/u/Pictures/Corvalinth Screen Capture";
let bridge: FakeBridge;
let fs: FakeFiles;

beforeEach(async () => {
  ({ bridge, fs } = await startSavingPage(() => shellInfo().activeProjectId));
});
afterEach(() => setBridgeForTesting(null));

describe("the file-name field's checks", () => {
  it.each([
    ['report: final?', "report final"],
    ["  a/b\\c  ", "abc"],
    ["tabs\tand\nlines", "tabsandlines"],
    ["name. . .", "name"],
    ["...", ""],
    [" . ", ""],
    ['<>|*"', ""],
    ["ok.v2", "ok.v2"],
  ])("%j cleans to %j", (typed, stem) => {
    expect(cleanStem(typed)).toBe(stem);
  });

  it.each([
    ["con", "con"],
    ["Lpt1.notes", "Lpt1"],
    ["COM¹", "COM¹"],
    ["nul ", "nul"],
    ["nulo", null],
    ["console", null],
    ["com10", null],
    ["aux.", "aux"],
  ])("%j is reserved as %j", (stem, part) => {
    expect(reservedPart(cleanStem(stem))).toBe(part);
  });

  it.each([
    ["/d/shot.png", "report: final?", { kind: "rename", to: "/d/report final.png" }],
    ["/d/shot.png", "con", { kind: "reserved", name: "con" }],
    ["/d/shot.png", "Lpt1.notes", { kind: "reserved", name: "Lpt1" }],
    ["/d/shot.png", ". . ", { kind: "nothing" }],
    ["/d/shot.png", "shot", { kind: "nothing" }],
    ["/d/.hidden", "shown", { kind: "rename", to: "/d/shown" }],
    ["/d/a.b.png", "c", { kind: "rename", to: "/d/c.png" }],
    ["/d/Shot.png", "shot", { kind: "rename", to: "/d/shot.png" }],
  ])("%j typed %j → %j", (path, typed, commit) => {
    expect(commitName(path, typed)).toEqual(commit);
  });
});

describe("save and name", () => {
  it("opens the field of the saved file once, while the request is fresh", () => {
    requestNameEdit("/d/a.png", 1000);
    expect(takeNameEdit("/d/b.png", 1001)).toBe(false);
    expect(takeNameEdit("/d/a.png", 1002)).toBe(true);
    expect(takeNameEdit("/d/a.png", 1003)).toBe(false);
    requestNameEdit("/d/a.png", 1000);
    expect(takeNameEdit("/d/a.png", 7000)).toBe(false);
  });
});

describe("projects", () => {
  it("creates projects with unique prefixes in the save folder and makes the newest active", async () => {
    const a = await createProject("  Cliente Año 2024 ");
    const b = await createProject("Cliente Año 2024");
    const c = await createProject("@@@");
    expect([a, b, c].map((p) => p && [p.name, p.prefix, p.folder])).toEqual([
      ["Cliente Año 2024", "cliente-ano-2024", `${PICS}/cliente-ano-2024`],
      ["Cliente Año 2024", "cliente-ano-2024-2", `${PICS}/cliente-ano-2024-2`],
      ["@@@", "proyecto", `${PICS}/proyecto`],
    ]);
    expect(shellInfo().projects.map((p) => p.prefix)).toEqual(["proyecto", "cliente-ano-2024-2", "cliente-ano-2024"]);
    expect(shellInfo().activeProjectId).toBe(c!.id);
    expect(c!.id).toMatch(/^a[0-9a-z]+-\d+$/);
    await vi.waitFor(() => expect(bridge.saved.get("activeProjectId")).toBe(c!.id));
    expect((bridge.saved.get("projects") as unknown[]).length).toBe(3);
    expect(await createProject("   ")).toBeNull();
    expect(shellInfo().projects).toHaveLength(3);
  });

  it("a never-saved capture saves into the project chosen while it is open, or into the save folder", async () => {
    addCapture("data:image/png;base64,AAA", "Term");
    const p = await createProject("Docs");
    await saveActive();
    expect(captureListState().items[0].savedPath).toBe(`${p!.folder}/docs-001-term.png`);

    addCapture("data:image/png;base64,BBB", "Term");
    selectProject(null);
    await saveActive();
    expect(captureListState().items[0].savedPath).toMatch(new RegExp(`^${PICS}/term-\\d{8}-\\d{6}\\.png$`));
  });

  it("removing the active project leaves none active and touches no file", async () => {
    const p = await createProject("Docs");
    addCapture("data:image/png;base64,AAA", null);
    await saveActive();
    const files = [...fs.files.keys()];
    removeProject(p!.id);
    expect(shellInfo().activeProjectId).toBeNull();
    expect(shellInfo().projects).toEqual([]);
    expect([...fs.files.keys()]).toEqual(files);
    await vi.waitFor(() => expect(bridge.saved.get("activeProjectId")).toBeNull());
  });

  it("selecting a project stamps its use without reordering", async () => {
    const a = await createProject("A");
    await createProject("B");
    const before = shellInfo().projects.map((p) => p.id);
    selectProject(a!.id);
    expect(shellInfo().projects.map((p) => p.id)).toEqual(before);
    expect(shellInfo().activeProjectId).toBe(a!.id);
  });
});

describe("operations on a saved file", () => {
  async function saved(): Promise<{ id: string; path: string }> {
    const id = addCapture("data:image/png;base64,AAA", "Term");
    await saveActive();
    return { id, path: captureListState().items[0].savedPath! };
  }

  it("renames the file and keeps the capture saved", async () => {
    const { id, path } = await saved();
    await vi.waitFor(() => expect(bridge.saved.get("recentSaved")).toEqual([path]));
    expect(await renameSaved(id, path, `${PICS}/informe.png`)).toBe(true);
    const c = captureListState().items[0];
    expect(c.savedPath).toBe(`${PICS}/informe.png`);
    expect(captureIsUnsaved(c)).toBe(false);
    expect(shellStatus()).toMatchObject({ status: "Renamed in", saved: { path: `${PICS}/informe.png`, captureId: id } });
    await vi.waitFor(() => expect(bridge.saved.get("recentSaved")).toEqual([`${PICS}/informe.png`]));
  });

  it("names a taken name in its own words, and keeps the old path", async () => {
    const { id, path } = await saved();
    fs.files.set(`${PICS}/other.png`, "x");
    expect(await renameSaved(id, path, `${PICS}/other.png`)).toBe(false);
    expect(shellStatus().error).toBe("A file with that name already exists in the folder");
    expect(captureListState().items[0].savedPath).toBe(path);
  });

  it("moves a file into its project under the next number", async () => {
    const { id, path } = await saved();
    const p = await createProject("Docs");
    fs.files.set(`${p!.folder}/docs-004.png`, "x");
    updateCapture(id, (c) => ({ ...c, projectId: p!.id }));
    expect(await moveToProject(id, path)).toBe(true);
    expect(captureListState().items[0].savedPath).toBe(`${p!.folder}/docs-005-term.png`);
    expect(shellStatus().status).toBe("Moved to");
    expect(fs.files.has(path)).toBe(false);
  });

  it("backs up now into the project's subfolder, or reports the failure", async () => {
    const p = await createProject("Client A");
    const { id, path } = await saved();
    expect(await backupNow(id, path)).toBe(false);
    patchShellSettings({ backupFolder: "/backup" });
    expect(await backupNow(id, path)).toBe(true);
    expect(fs.files.has(`/backup/Client A/${path.slice(p!.folder.length + 1)}`)).toBe(true);
    expect(shellStatus().status).toBe("Backed up to");
    fs.files.delete(path);
    expect(await backupNow(id, path)).toBe(false);
    expect(shellStatus().error).toBe("The file was saved, but the cloud backup failed: No such file or directory (os error 2)");
  });
});
