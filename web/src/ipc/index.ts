// The one place where the page talks to the native core.
//
// Commands: `invoke(name, args)` posts {cmd, args} to the core's command handler and settles
// with its one answer (the JSON value, or an Error whose message is the core's text).
// Shell facilities: `shellCall(op, args)` goes over the second handler, which the core checks
// against the window's permission set; `shellCallWithBody(op, args, bytes)` carries a body of
// bytes (the message handlers carry only what JSON can) as a POST to the page's own origin,
// checked the same way.
// Events: the core delivers them by calling the hook this module installs on `window`;
// `listen` subscribes, `emit` broadcasts through the core to every window.

export interface EventMessage<T = unknown> {
  event: string;
  payload: T;
}

type Handler = (message: EventMessage<never>) => void;

interface MessagePort {
  postMessage(message: unknown): Promise<unknown>;
}

interface Bridge {
  commands: MessagePort;
  shell: MessagePort;
}

export const COMMAND_HANDLER = "cvl";
export const SHELL_HANDLER = "cvlShell";
export const EVENT_HOOK = "__cvlEvent";

function defaultBridge(): Bridge | null {
  const handlers = (globalThis as { webkit?: { messageHandlers?: Record<string, MessagePort> } })
    .webkit?.messageHandlers;
  const commands = handlers?.[COMMAND_HANDLER];
  const shell = handlers?.[SHELL_HANDLER];
  return commands && shell ? { commands, shell } : null;
}

let bridge: Bridge | null | undefined;
const listeners = new Map<string, Set<Handler>>();

function currentBridge(): Bridge {
  if (bridge === undefined) bridge = defaultBridge();
  if (!bridge) throw new Error("the native bridge is not available in this page");
  return bridge;
}

// Whether the page runs inside the application (unit tests and plain browsers have no bridge).
export function bridgeAvailable(): boolean {
  if (bridge === undefined) bridge = defaultBridge();
  return bridge !== null;
}

// Tests replace the transport; the application never calls this.
export function setBridgeForTesting(b: Bridge | null): void {
  bridge = b;
}

function asError(e: unknown): Error {
  if (e instanceof Error) return e;
  return new Error(typeof e === "string" ? e : String(e));
}

async function post<T>(port: MessagePort, message: unknown): Promise<T> {
  try {
    return (await port.postMessage(message)) as T;
  } catch (e) {
    throw asError(e);
  }
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return post<T>(currentBridge().commands, { cmd, args });
}

export async function shellCall<T = unknown>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return post<T>(currentBridge().shell, { op, args });
}

// Where the shell takes facility calls with a body; the arguments ride in the query as JSON.
export const BODY_CALL_PATH = "/_facility/";

export function bodyCallUrl(op: string, args: Record<string, unknown>): string {
  return `${BODY_CALL_PATH}${encodeURIComponent(op)}?args=${encodeURIComponent(JSON.stringify(args))}`;
}

// The answer: text as it is (a data URL of megabytes is not parsed), anything else as JSON; a
// refusal or failure rejects with the core's text. Only typed arrays of bytes are sent: the
// engine hands those over whole.
export async function shellCallWithBody<T = unknown>(
  op: string,
  args: Record<string, unknown>,
  body: Uint8Array | Uint8ClampedArray,
): Promise<T> {
  currentBridge();
  const response = await fetch(bodyCallUrl(op, args), { method: "POST", body, cache: "no-store" });
  const text = await response.text();
  if (!response.ok) throw new Error(text || `${op}: ${response.status}`);
  const type = response.headers.get("content-type") ?? "";
  return (type.startsWith("application/json") ? JSON.parse(text) : text) as T;
}

export async function listen<T = unknown>(
  event: string,
  handler: (message: EventMessage<T>) => void,
): Promise<() => void> {
  const h = handler as Handler;
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  set.add(h);
  return () => {
    const s = listeners.get(event);
    if (!s) return;
    s.delete(h);
    if (s.size === 0) listeners.delete(event);
  };
}

export async function emit(event: string, payload: unknown = null): Promise<void> {
  await shellCall("event.emit", { event, payload });
}

// Called by the core for every event sent to this window. A throwing listener does not keep
// the others from hearing the event.
export function deliverEvent(event: string, payload: unknown): void {
  const set = listeners.get(event);
  if (!set) return;
  for (const h of [...set]) {
    try {
      h({ event, payload } as EventMessage<never>);
    } catch (e) {
      console.error(`listener of ${event} failed`, e);
    }
  }
}

export function installEventHook(target: Record<string, unknown> = globalThis as never): void {
  target[EVENT_HOOK] = deliverEvent;
}
