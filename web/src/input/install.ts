// Puts the main page's keyboard, drop and file-command inputs into the shell's start-up: undo and
// redo keys (step 11), file drops (12), Ctrl+Enter (21), the file-command keys and `menu-file`
// (25), the tool keys, arrows and "?" (27). Pasting is the capture module's.
import { invoke, listen, shellCall } from "../ipc";
import { addCapture, captureListState, setActiveCapture, updateCapture } from "../capture/captureList";
import { translate } from "../shell/i18n";
import { registerStartStep, setShellServices } from "../shell/services";
import { createStore } from "../shell/store";
import { writeSetting } from "../shell/settings";
import { clearError, showError, showStatus, shellStatus } from "../shell/status";
import { copyActiveCapture } from "../editor/output";
import { openDroppedFiles } from "./drop";
import { runThrottledFileCommand } from "./fileCommands";
import { helpOpen, setDropOverlay, toggleHelp } from "./inputState";
import { isTypingTarget, keyCommand, neighbourId, type KeyCommand, type Tool } from "./keys";
import { redo, undo } from "./undo";

export interface InputHooks {
  // Copies the active capture with its annotations; true when the copy succeeded.
  copyActive(): Promise<boolean>;
  // The editor's tool choice (colour picking ends with it).
  selectTool(tool: Tool): void;
}

const hooks = createStore<InputHooks>(
  {
    // Never the plain image: the copy carries the capture's marks.
    copyActive: copyActiveCapture,
    selectTool: (tool) => {
      void writeSetting("lastTool", tool === "crop" ? "select" : tool).catch(() => {});
    },
  },
  "input hooks",
);

export const setInputHooks = hooks.patch;

function run(cmd: KeyCommand): void {
  const s = captureListState();
  switch (cmd.kind) {
    case "file":
      runThrottledFileCommand(cmd.id);
      return;
    case "undo":
    case "redo":
      if (s.activeId) updateCapture(s.activeId, cmd.kind === "undo" ? undo : redo);
      return;
    case "copyClose":
      void hooks.get().copyActive().then((ok) => {
        if (ok) shellCall("window.close").catch(() => {});
      });
      return;
    case "tool":
      hooks.get().selectTool(cmd.tool);
      return;
    case "neighbour": {
      const next = neighbourId(s.items.map((c) => c.id), s.activeId, cmd.direction);
      if (next) setActiveCapture(next);
      return;
    }
    case "help":
      toggleHelp();
      return;
  }
}

// One key-down listener per start-up step, each taking only its own kinds of command.
function keyListener(kinds: readonly KeyCommand["kind"][]): () => void {
  const onKey = (e: KeyboardEvent) => {
    const answer = keyCommand(
      {
        key: e.key,
        code: e.code,
        ctrlKey: e.ctrlKey,
        metaKey: e.metaKey,
        altKey: e.altKey,
        shiftKey: e.shiftKey,
        defaultPrevented: e.defaultPrevented,
        typing: isTypingTarget(e.target),
      },
      { modal: shellStatus().modal, helpOpen: helpOpen(), captureCount: captureListState().items.length },
    );
    const kind = answer.command?.kind ?? (answer.preventDefault ? "file" : null);
    if (!kind || !kinds.includes(kind)) return;
    if (answer.preventDefault) e.preventDefault();
    if (!answer.command) return;
    if (answer.command.kind === "neighbour") {
      const s = captureListState();
      if (neighbourId(s.items.map((c) => c.id), s.activeId, answer.command.direction)) e.preventDefault();
    }
    run(answer.command);
  };
  window.addEventListener("keydown", onKey);
  return () => window.removeEventListener("keydown", onKey);
}

export async function startFileDrop(): Promise<() => void> {
  const stops = await Promise.all([
    listen("shell:drag-enter", () => setDropOverlay(!shellStatus().modal)),
    listen("shell:drag-over", () => setDropOverlay(!shellStatus().modal)),
    listen("shell:drag-leave", () => setDropOverlay(false)),
    listen<{ paths?: unknown }>("shell:drag-drop", ({ payload }) => {
      setDropOverlay(false);
      if (shellStatus().modal) return;
      const paths = Array.isArray(payload?.paths) ? payload.paths.filter((p): p is string => typeof p === "string") : [];
      void openDroppedFiles(paths, {
        load: (path) => invoke<string>("load_image_file", { path }),
        add: (image) => void addCapture(image, null, null, "file"),
        clearError,
        showError,
        showStatus,
        translate,
      });
    }),
  ]);
  return () => {
    setDropOverlay(false);
    stops.forEach((s) => s());
  };
}

export async function startMenuFileListener(): Promise<() => void> {
  return listen<unknown>("menu-file", ({ payload }) => {
    runThrottledFileCommand(payload);
  });
}

let installed = false;

export function installInput(): void {
  if (installed) return;
  installed = true;
  // The copy button and `menu-copy` copy the active capture the same way Ctrl+Enter does.
  setShellServices({ copyActiveCapture: () => void hooks.get().copyActive() });
  registerStartStep(11, () => keyListener(["undo", "redo"]));
  registerStartStep(12, startFileDrop);
  registerStartStep(21, () => keyListener(["copyClose"]));
  registerStartStep(25, () => {
    const stop = keyListener(["file"]);
    const pending = startMenuFileListener();
    return () => {
      stop();
      void pending.then((s) => s());
    };
  });
  registerStartStep(27, () => keyListener(["tool", "neighbour", "help"]));
}
