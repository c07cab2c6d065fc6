import { afterEach, describe, expect, it, vi } from "vitest";
import {
  deliverEvent,
  emit,
  installEventHook,
  invoke,
  listen,
  setBridgeForTesting,
  shellCall,
  shellCallWithBody,
} from "./index";

function fakeBridge() {
  const sent: { port: string; message: unknown }[] = [];
  const port = (name: string, answer: (m: any) => Promise<unknown>) => ({
    postMessage(message: unknown) {
      sent.push({ port: name, message });
      return answer(message);
    },
  });
  return {
    sent,
    bridge: {
      commands: port("commands", async (m) => {
        if (m.cmd === "screen_capture_allowed") return true;
        throw new Error(`Command ${m.cmd} not found`);
      }),
      shell: port("shell", async () => null),
    },
  };
}

afterEach(() => setBridgeForTesting(undefined as never));

describe("invoke", () => {
  it("sends one {cmd, args} message and resolves with the answer", async () => {
    const f = fakeBridge();
    setBridgeForTesting(f.bridge);
    await expect(invoke("screen_capture_allowed")).resolves.toBe(true);
    expect(f.sent).toEqual([{ port: "commands", message: { cmd: "screen_capture_allowed", args: {} } }]);
  });

  it("rejects with an Error that carries the core's text", async () => {
    setBridgeForTesting(fakeBridge().bridge);
    await expect(invoke("foo")).rejects.toThrow(/^Command foo not found$/);
  });

  it("turns a non-Error rejection into an Error", async () => {
    setBridgeForTesting({
      commands: { postMessage: () => Promise.reject("texto plano") },
      shell: { postMessage: () => Promise.resolve(null) },
    });
    const e = (await invoke("quit_app").catch((x: unknown) => x)) as Error;
    expect(e).toBeInstanceOf(Error);
    expect(e.message).toBe("texto plano");
  });

  it("fails clearly outside the application's windows", async () => {
    setBridgeForTesting(null);
    await expect(invoke("quit_app")).rejects.toThrow(/bridge is not available/);
  });
});

describe("shellCallWithBody", () => {
  const bytes = new Uint8Array([1, 2, 3, 4]);
  function stubFetch(response: () => Response) {
    const calls: { url: string; init: RequestInit }[] = [];
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      return response();
    });
    return calls;
  }
  afterEach(() => vi.unstubAllGlobals());

  it("posts the bytes as they are to the op's path, the arguments as JSON in the query", async () => {
    setBridgeForTesting(fakeBridge().bridge);
    const calls = stubFetch(() => new Response("data:image/png;base64,AA==", { headers: { "content-type": "text/plain" } }));
    await expect(shellCallWithBody("image.encodePng", { width: 1, height: 1, note: "a&b=c" }, bytes)).resolves.toBe(
      "data:image/png;base64,AA==",
    );
    expect(calls).toHaveLength(1);
    const url = new URL(calls[0].url, "app://localhost/");
    expect(url.pathname).toBe("/_facility/image.encodePng");
    expect(JSON.parse(url.searchParams.get("args")!)).toEqual({ width: 1, height: 1, note: "a&b=c" });
    expect(calls[0].init).toMatchObject({ method: "POST", body: bytes });
  });

  it.each([
    ["text", "text/plain; charset=utf-8", '"quoted"', '"quoted"'],
    ["JSON", "application/json", '{"a":[1]}', { a: [1] }],
  ])("answers %s as the core sent it", async (_name, type, body, value) => {
    setBridgeForTesting(fakeBridge().bridge);
    stubFetch(() => new Response(body, { headers: { "content-type": type } }));
    await expect(shellCallWithBody("x.y", {}, bytes)).resolves.toEqual(value);
  });

  it.each([
    [403, "operación no permitida en la ventana overlay-0: image.encodePng", /^operación no permitida en la ventana overlay-0: image\.encodePng$/],
    [500, "imagen fuera de los límites", /^imagen fuera de los límites$/],
    [400, "", /^image\.encodePng: 400$/],
  ])("rejects a %i answer with the core's text", async (status, text, error) => {
    setBridgeForTesting(fakeBridge().bridge);
    stubFetch(() => new Response(text, { status }));
    await expect(shellCallWithBody("image.encodePng", {}, bytes)).rejects.toThrow(error);
  });

  it("fails clearly outside the application's windows, without posting", async () => {
    setBridgeForTesting(null);
    const calls = stubFetch(() => new Response("x"));
    await expect(shellCallWithBody("image.encodePng", {}, bytes)).rejects.toThrow(/native bridge is not available/);
    expect(calls).toEqual([]);
  });
});

describe("events", () => {
  it("delivers to every listener of the name until it unsubscribes", async () => {
    const got: unknown[] = [];
    const stopA = await listen<number>("countdown-tick", (m) => got.push(["a", m.payload]));
    await listen<number>("countdown-tick", (m) => got.push(["b", m.event, m.payload]));
    deliverEvent("countdown-tick", 3);
    stopA();
    deliverEvent("countdown-tick", 2);
    deliverEvent("other", 1);
    expect(got).toEqual([["a", 3], ["b", "countdown-tick", 3], ["b", "countdown-tick", 2]]);
  });

  it("keeps delivering when one listener throws", async () => {
    const got: string[] = [];
    await listen("lan-peer", () => {
      throw new Error("boom");
    });
    await listen("lan-peer", () => got.push("second"));
    const err = console.error;
    console.error = () => {};
    deliverEvent("lan-peer", {});
    console.error = err;
    expect(got).toEqual(["second"]);
  });

  it("emit broadcasts through the shell route", async () => {
    const f = fakeBridge();
    setBridgeForTesting(f.bridge);
    await emit("countdown-tick", 5);
    await shellCall("window.show");
    expect(f.sent).toEqual([
      { port: "shell", message: { op: "event.emit", args: { event: "countdown-tick", payload: 5 } } },
      { port: "shell", message: { op: "window.show", args: {} } },
    ]);
  });

  it("installs the hook the core calls", () => {
    const target: Record<string, unknown> = {};
    installEventHook(target);
    expect(target.__cvlEvent).toBe(deliverEvent);
  });
});
