// What a key-down on the main page asks for. Pure: the caller passes the key event's fields and
// the page's state and carries out the answer.
// A key aimed at a field the user types into (a text field, a list box, editable text) belongs to
// that field, not to the page's shortcuts.
export function isTypingTarget(t: EventTarget | null): boolean {
  const el = t as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  const tag = el.tagName.toUpperCase();
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || el.isContentEditable === true;
}

export const FILE_COMMAND_IDS = ["open", "save", "save-name", "save-as", "save-all", "autosave", "preferences", "about"] as const;
export type FileCommandId = (typeof FILE_COMMAND_IDS)[number];

export function isFileCommandId(id: unknown): id is FileCommandId {
  return typeof id === "string" && (FILE_COMMAND_IDS as readonly string[]).includes(id);
}

export type Tool =
  | "select"
  | "arrow"
  | "line"
  | "rect"
  | "ellipse"
  | "highlight"
  | "text"
  | "badge"
  | "blur"
  | "spotlight"
  | "measure"
  | "crop";

export const TOOL_KEYS: Readonly<Record<string, Tool>> = {
  v: "select",
  a: "arrow",
  l: "line",
  r: "rect",
  e: "ellipse",
  h: "highlight",
  t: "text",
  n: "badge",
  b: "blur",
  f: "spotlight",
  m: "measure",
  c: "crop",
};

export interface KeyInput {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  defaultPrevented: boolean;
  typing: boolean; // the target is an input field, text area, selection box or edited in place
}

export interface KeyContext {
  modal: boolean;
  helpOpen: boolean; // the open modal is the shortcuts help
  captureCount: number;
}

export type KeyCommand =
  | { kind: "file"; id: FileCommandId }
  | { kind: "undo" }
  | { kind: "redo" }
  | { kind: "copyClose" }
  | { kind: "tool"; tool: Tool }
  | { kind: "neighbour"; direction: "newer" | "older" }
  | { kind: "help" };

export interface KeyAnswer {
  command: KeyCommand | null; // null: nothing to run (the key may still be swallowed)
  preventDefault: boolean;
}

const none: KeyAnswer = { command: null, preventDefault: false };

// The file-command keys go by the key's position (US layout), a typed "," counting as the comma.
function fileCommandOf(k: KeyInput, ctrl: boolean): FileCommandId | null {
  if (!ctrl) return null;
  const { altKey: alt, shiftKey: shift } = k;
  if (k.code === "KeyS") {
    if (alt && shift) return "save-as";
    if (alt) return "save-all";
    if (shift) return "save-name";
    return "save";
  }
  if (k.code === "KeyO" && !alt && !shift) return "open";
  if ((k.code === "Comma" || k.key === ",") && !alt && !shift) return "preferences";
  return null;
}

export function keyCommand(k: KeyInput, ctx: KeyContext): KeyAnswer {
  const ctrl = k.ctrlKey || k.metaKey;
  const file = fileCommandOf(k, ctrl);
  if (file) {
    // Recognised: the browser's own action never runs, even when the command is then dropped.
    return { command: ctx.modal ? null : { kind: "file", id: file }, preventDefault: true };
  }
  const lower = k.key.length === 1 ? k.key.toLowerCase() : k.key;
  if (ctrl && !k.altKey && lower === "z") {
    if (k.typing || ctx.modal) return none;
    return { command: { kind: k.shiftKey ? "redo" : "undo" }, preventDefault: true };
  }
  if (ctrl && !k.altKey && !k.shiftKey && k.key === "Enter") {
    if (k.typing || ctx.modal) return none;
    return { command: { kind: "copyClose" }, preventDefault: true };
  }
  if (k.key === "?" && !ctrl && !k.altKey) {
    if (k.typing || (ctx.modal && !ctx.helpOpen)) return none;
    return { command: { kind: "help" }, preventDefault: true };
  }
  if (ctrl || k.altKey || k.typing || ctx.modal) return none;
  if (k.key === "ArrowLeft" || k.key === "ArrowRight") {
    if (k.shiftKey || k.defaultPrevented || ctx.captureCount < 2) return none;
    return { command: { kind: "neighbour", direction: k.key === "ArrowLeft" ? "newer" : "older" }, preventDefault: false };
  }
  const tool = TOOL_KEYS[lower];
  if (tool && k.key.length === 1) return { command: { kind: "tool", tool }, preventDefault: false };
  return none;
}

// The capture that the Left (newer) or Right (older) arrow makes active; null when nothing
// changes. The list is newest first.
export function neighbourId(ids: readonly string[], activeId: string | null, direction: "newer" | "older"): string | null {
  if (ids.length < 2) return null;
  const at = activeId === null ? -1 : ids.indexOf(activeId);
  if (at < 0) return ids[0];
  const next = direction === "newer" ? at - 1 : at + 1;
  if (next < 0 || next >= ids.length) return null;
  return ids[next];
}

// A command id accepted less than `windowMs` after the same id was last accepted is dropped.
export function createThrottle(windowMs = 400): (id: string, now: number) => boolean {
  const last = new Map<string, number>();
  return (id, now) => {
    const before = last.get(id);
    if (before !== undefined && now - before < windowMs) return false;
    last.set(id, now);
    return true;
  };
}
