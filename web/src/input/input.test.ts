import { describe, expect, it, vi } from "vitest";
import { openDroppedFiles, planDrop, isDragOutPath } from "./drop";
import { createThrottle, isTypingTarget, keyCommand, neighbourId, type KeyInput } from "./keys";
import { canRedo, canUndo, recordChange, redo, undo, UNDO_LIMIT } from "./undo";
import type { CaptureItem } from "../capture/captureItem";
import type { Annotation } from "../editor/annotations/types";

function key(k: Partial<KeyInput> & { key: string }): KeyInput {
  return { code: "", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, defaultPrevented: false, typing: false, ...k };
}
const idle = { modal: false, helpOpen: false, captureCount: 3 };

describe("keyboard commands", () => {
  it.each([
    [key({ key: "s", code: "KeyS", ctrlKey: true }), { kind: "file", id: "save" }],
    [key({ key: "S", code: "KeyS", ctrlKey: true, shiftKey: true }), { kind: "file", id: "save-name" }],
    [key({ key: "s", code: "KeyS", ctrlKey: true, altKey: true }), { kind: "file", id: "save-all" }],
    [key({ key: "S", code: "KeyS", ctrlKey: true, altKey: true, shiftKey: true }), { kind: "file", id: "save-as" }],
    [key({ key: "o", code: "KeyO", metaKey: true }), { kind: "file", id: "open" }],
    [key({ key: ",", code: "Comma", ctrlKey: true }), { kind: "file", id: "preferences" }],
    // Position, not character: an AZERTY "," sits elsewhere but a typed comma counts too.
    [key({ key: ",", code: "KeyM", ctrlKey: true }), { kind: "file", id: "preferences" }],
    [key({ key: "ö", code: "KeyO", ctrlKey: true }), { kind: "file", id: "open" }],
    // In a text field the file keys still act.
    [key({ key: "s", code: "KeyS", ctrlKey: true, typing: true }), { kind: "file", id: "save" }],
    [key({ key: "z", ctrlKey: true }), { kind: "undo" }],
    [key({ key: "Z", ctrlKey: true, shiftKey: true }), { kind: "redo" }],
    [key({ key: "Enter", ctrlKey: true }), { kind: "copyClose" }],
    [key({ key: "V" }), { kind: "tool", tool: "select" }],
    [key({ key: "c" }), { kind: "tool", tool: "crop" }],
    [key({ key: "f" }), { kind: "tool", tool: "spotlight" }],
    [key({ key: "ArrowLeft" }), { kind: "neighbour", direction: "newer" }],
    [key({ key: "ArrowRight" }), { kind: "neighbour", direction: "older" }],
    [key({ key: "?", shiftKey: true }), { kind: "help" }],
  ])("%o → %o", (k, command) => {
    expect(keyCommand(k, idle).command).toEqual(command);
  });

  it.each([
    ["Ctrl+Z in a text field", key({ key: "z", ctrlKey: true, typing: true }), idle],
    ["Ctrl+Alt+Z", key({ key: "z", ctrlKey: true, altKey: true }), idle],
    ["a tool key in a text field", key({ key: "a", typing: true }), idle],
    ["a tool key with Ctrl", key({ key: "a", ctrlKey: true }), idle],
    ["a tool key with a dialog open", key({ key: "a" }), { ...idle, modal: true }],
    ["an arrow with one capture", key({ key: "ArrowLeft" }), { ...idle, captureCount: 1 }],
    ["an arrow the editor took", key({ key: "ArrowRight", defaultPrevented: true }), idle],
    ["Shift+arrow", key({ key: "ArrowRight", shiftKey: true }), idle],
    ["? over Preferences", key({ key: "?" }), { ...idle, modal: true }],
    ["Ctrl+Enter in a text field", key({ key: "Enter", ctrlKey: true, typing: true }), idle],
    ["Ctrl+O with Shift", key({ key: "O", code: "KeyO", ctrlKey: true, shiftKey: true }), idle],
  ])("ignores %s", (_name, k, ctx) => {
    expect(keyCommand(k, ctx).command).toBeNull();
  });

  it("swallows a file key while a dialog is open (no browser save either), and lets ? close the help", () => {
    expect(keyCommand(key({ key: "s", code: "KeyS", ctrlKey: true }), { ...idle, modal: true })).toEqual({
      command: null,
      preventDefault: true,
    });
    expect(keyCommand(key({ key: "?" }), { ...idle, modal: true, helpOpen: true }).command).toEqual({ kind: "help" });
  });

  it("steps through the list newest first, stopping at the ends", () => {
    const ids = ["c3", "c2", "c1"];
    expect(neighbourId(ids, "c2", "newer")).toBe("c3");
    expect(neighbourId(ids, "c2", "older")).toBe("c1");
    expect(neighbourId(ids, "c3", "newer")).toBeNull();
    expect(neighbourId(ids, "c1", "older")).toBeNull();
    expect(neighbourId(ids, null, "older")).toBe("c3");
    expect(neighbourId(["c1"], "c1", "older")).toBeNull();
  });

  it("throttles each command id on its own for 400 ms", () => {
    const accept = createThrottle(400);
    expect(accept("save", 1000)).toBe(true);
    expect(accept("save", 1399)).toBe(false);
    expect(accept("open", 1399)).toBe(true);
    expect(accept("save", 1400)).toBe(true);
  });

  // The main page, the editor's stage and the Canvas all leave these keys to the field.
  it.each([
    [{ tagName: "INPUT" }, true],
    [{ tagName: "textarea" }, true],
    [{ tagName: "SELECT" }, true],
    [{ tagName: "DIV", isContentEditable: true }, true],
    [{ tagName: "BUTTON", isContentEditable: false }, false],
    [{ tagName: "CANVAS" }, false],
    [{}, false],
    [null, false],
  ])("a key aimed at %j is typing: %s", (target, typing) => {
    expect(isTypingTarget(target as EventTarget | null)).toBe(typing);
  });
});

describe("dropped files", () => {
  it("recognises drag-out folders by a whole path component", () => {
    expect(isDragOutPath("/tmp/cvl-drag-1a2b/captura.png")).toBe(true);
    expect(isDragOutPath("C:\\Temp\\cvl-drag-x\\a.png")).toBe(true);
    expect(isDragOutPath("/tmp/cvl-drag-/a.png")).toBe(false);
    expect(isDragOutPath("/home/u/cvl-drag-notes.png")).toBe(false);
  });

  it("keeps images by extension in any case, at most 10, and counts the rest", () => {
    const paths = ["/a/1.PNG", "/a/notes.txt", "/a/2.jpeg", "/tmp/cvl-drag-q/3.png", "/a/4.TiF", "/a/5.webp.bak"];
    expect(planDrop(paths)).toEqual({ images: ["/a/1.PNG", "/a/2.jpeg", "/a/4.TiF"], skipped: 2 });
    const many = Array.from({ length: 12 }, (_, i) => `/p/${i}.gif`);
    expect(planDrop(many).images).toEqual(many.slice(0, 10));
  });

  function deps(fail: Set<string> = new Set()) {
    const shown = { status: "", error: "", added: [] as string[] };
    return {
      shown,
      d: {
        load: async (p: string) => {
          if (fail.has(p)) throw new Error(`no se pudo leer ${p}`);
          return `data:image/png;base64,${p}`;
        },
        add: (img: string) => shown.added.push(img),
        clearError: () => (shown.error = ""),
        showError: (t: string) => (shown.error = t),
        showStatus: (t: string) => (shown.status = t),
        translate: (k: string, v?: Record<string, string | number>) => (v ? `${k}:${JSON.stringify(v)}` : k),
      },
    };
  }

  it("opens the first 10 of 12 images one after another and names 10 in the status", async () => {
    const { shown, d } = deps();
    await openDroppedFiles(Array.from({ length: 12 }, (_, i) => `/p/${i}.png`), d);
    expect(shown.added).toHaveLength(10);
    expect(shown.status).toBe('app.statusOpenedMany:{"n":10}');
  });

  it("goes on after a failed image and counts only the opened ones", async () => {
    const { shown, d } = deps(new Set(["/p/b.png"]));
    await openDroppedFiles(["/p/a.png", "/p/b.png"], d);
    expect(shown.added).toEqual(["data:image/png;base64,/p/a.png"]);
    expect(shown.error).toBe("no se pudo leer /p/b.png");
    expect(shown.status).toBe("app.statusOpened");
  });

  it("says a text file is no image, and ignores a drag-out file altogether", async () => {
    const text = deps();
    await openDroppedFiles(["/home/u/notes.txt"], text.d);
    expect(text.shown).toEqual({ status: "", error: "app.dropUnsupported", added: [] });
    const own = deps();
    const spy = vi.spyOn(own.d, "showStatus");
    await openDroppedFiles(["/tmp/cvl-drag-9/captura.png"], own.d);
    expect(own.shown).toEqual({ status: "", error: "", added: [] });
    expect(spy).not.toHaveBeenCalled();
  });
});

describe("undo and redo", () => {
  type Undoable = Pick<CaptureItem, "image" | "annotations" | "past" | "future">;
  const base: Undoable = { image: "A", annotations: [], past: [], future: [] };
  const arrow: Annotation = { id: "a1", type: "arrow", x1: 0, y1: 0, x2: 20, y2: 0, color: "#ff3b30", width: 4 };

  it("brings a crop back and redoes it", () => {
    const before = { ...base, annotations: [arrow] };
    const cropped = { ...recordChange(before), image: "A-cropped" };
    const undone = undo(cropped);
    expect(undone).toMatchObject({ image: "A", annotations: [arrow], past: [] });
    expect(canRedo(undone)).toBe(true);
    expect(redo(undone)).toMatchObject({ image: "A-cropped", future: [] });
  });

  it("skips entries identical to the current state and keeps 50", () => {
    let c: Undoable = { ...base };
    c = recordChange(c); // a change that changed nothing
    expect(canUndo(c)).toBe(false);
    expect(undo(c)).toMatchObject({ image: "A", past: [], future: [] });
    for (let i = 0; i < 60; i++) c = { ...recordChange(c), image: `A${i}` };
    expect(c.past).toHaveLength(UNDO_LIMIT);
    expect(c.past[0].image).toBe("A9");
  });
});
