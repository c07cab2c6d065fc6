import { describe, expect, it } from "vitest";
import { fillPlaceholders, type TextKey } from "../shell/i18n";
import { dictionary } from "../texts";
import { IncomingQueue } from "./incoming";
import {
  bannerText,
  commitDeviceName,
  enqueueIncoming,
  estimateDataUrlBytes,
  formatByteSize,
  lanErrorTextKey,
  parseIncoming,
  removeIncoming,
  sendFileName,
  sweepPeers,
  upsertPeer,
  type IncomingItem,
  type LanIncomingEvent,
  type LanPeer,
} from "./model";
import { startActivation, type ActivationDeps } from "./sendTab";

const PNG = "data:image/png;base64,iVBORw0KGgo=";

function event(n: number, over: Partial<LanIncomingEvent> = {}): LanIncomingEvent {
  return { from: `pc${n}`, host: `10.0.0.${n}`, knownName: `pc${n}`, filename: "a.png", dataUrl: PNG, size: 1536, reservationId: n, ...over };
}

const en = (key: TextKey, values?: Record<string, string | number>) => fillPlaceholders(dictionary.get(key)!.en, values);

describe("the incoming queue", () => {
  it.each([
    [0, false, 1],
    [3, false, 4],
    [4, true, 4],
    [6, true, 6],
  ])("with %i queued, a new image is dropped: %s (length %i after)", (held, dropped, length) => {
    const queue: IncomingItem[] = Array.from({ length: held }, (_, i) => ({ ...event(i), id: `q${i}` }));
    const r = enqueueIncoming(queue, event(9), "new");
    expect(r.dropped).toBe(dropped);
    expect(r.queue.length).toBe(length);
    if (dropped) expect(r.queue).toBe(queue);
    else expect(r.queue[length - 1]).toEqual({ ...event(9), id: "new" });
  });

  it("removes only the item of the id", () => {
    const q = [{ ...event(1), id: "a" }, { ...event(2), id: "b" }];
    expect(removeIncoming(q, "a").map((i) => i.id)).toEqual(["b"]);
    expect(removeIncoming(q, "zz").map((i) => i.id)).toEqual(["a", "b"]);
  });

  it.each([
    ["a complete payload", event(1), true],
    ["knownName null", event(1, { knownName: null }), true],
    ["an image that is not a PNG data URL", event(1, { dataUrl: "data:text/html;base64,PGI+" }), false],
    ["an empty PNG data URL", event(1, { dataUrl: "data:image/png;base64," }), false],
    ["no reservation", { ...event(1), reservationId: undefined }, false],
    ["a fractional reservation", event(1, { reservationId: 1.5 }), false],
    ["a name that is not text", { ...event(1), from: 7 }, false],
    ["not an object", "hello", false],
  ])("accepts %s: %s", (_, payload, ok) => {
    expect(parseIncoming(payload) !== null).toBe(ok);
  });
});

describe("the banner's text", () => {
  it.each([
    ["a known sender", [event(1)], "pc1 (10.0.0.1) wants to send you an image (2 KB)"],
    ["knownName null", [event(1, { knownName: null })], "pc1 (10.0.0.1, device not announced) wants to send you an image (2 KB)"],
    ["knownName of another", [event(1, { knownName: "other" })], "pc1 (10.0.0.1, device not announced) wants to send you an image (2 KB)"],
    ["four queued", [1, 2, 3, 4].map((n) => event(n)), "pc1 (10.0.0.1) wants to send you an image (2 KB) · 3 more waiting"],
  ])("for %s", (_, events, text) => {
    const q = events.map((e, i) => ({ ...e, id: String(i) }));
    expect(bannerText(q, en)).toBe(text);
  });

  it.each([
    ["notImage", "lan.rejectedNotImage"],
    ["busy", "lan.errBusy"],
    ["late", "lan.errLate"],
    ["failed", "lan.errFailed"],
    ["whatever", "lan.errFailed"],
    [undefined, "lan.errFailed"],
  ])("an error of kind %s reads %s", (kind, key) => expect(lanErrorTextKey(kind)).toBe(key));

  it.each([
    [1023, "1023 B"],
    [1536, "2 KB"],
    [1572864, "1.5 MB"],
  ])("%i bytes read %s", (n, text) => expect(formatByteSize(n)).toBe(text));

  it("estimates four base64 characters as three bytes", () => {
    expect(estimateDataUrlBytes("data:image/png;base64,AAAA")).toBe(3);
  });
});

// A bridge that records the calls and fails the ones it is told to.
function recorder(failing: Set<string> = new Set()) {
  const calls: [string, Record<string, unknown>][] = [];
  const toasts: [string, number][] = [];
  const added: string[] = [];
  let n = 0;
  const q = new IncomingQueue({
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      if (failing.has(cmd)) throw new Error("nope");
      return null;
    },
    toast: (text, ms) => toasts.push([text, ms]),
    t: en,
    addCapture: (url) => added.push(url),
    newId: () => `id${n++}`,
  });
  const flush = () => new Promise((r) => setTimeout(r, 0));
  return { q, calls, toasts, added, flush };
}

describe("reporting waiting images and settling reservations", () => {
  it("reports the count first and settles each reservation only after that report", async () => {
    const { q, calls, flush } = recorder();
    q.offer(event(1));
    await flush();
    q.offer(event(2));
    q.offer(event(3));
    await flush();
    // Two offers in one turn: one report counts both before either is settled.
    expect(calls).toEqual([
      ["lan_set_pending", { n: 1 }],
      ["lan_settle", { reservationId: 1 }],
      ["lan_set_pending", { n: 3 }],
      ["lan_settle", { reservationId: 2 }],
      ["lan_settle", { reservationId: 3 }],
      ["lan_set_pending", { n: 3 }],
    ]);
    expect(q.snapshot().settle).toEqual([]);
  });

  it("a failed report keeps the reservations for the next success", async () => {
    const failing = new Set(["lan_set_pending"]);
    const { q, calls, flush } = recorder(failing);
    q.offer(event(1));
    q.offer(event(2));
    await flush();
    expect(calls.filter((c) => c[0] === "lan_settle")).toEqual([]);
    expect(q.snapshot().settle).toEqual([1, 2]);
    failing.clear();
    q.reject(q.snapshot().queue[0]!.id);
    await flush();
    expect(calls.slice(-3)).toEqual([
      ["lan_set_pending", { n: 1 }],
      ["lan_settle", { reservationId: 1 }],
      ["lan_settle", { reservationId: 2 }],
    ]);
  });

  it("a fifth image is refused with a toast and settled at once, the queue unchanged", async () => {
    const { q, calls, toasts, flush } = recorder();
    for (const n of [1, 2, 3, 4]) q.offer(event(n));
    await flush();
    calls.length = 0;
    const before = q.snapshot().queue;
    q.offer(event(5, { from: "intruso" }));
    await flush();
    expect(q.snapshot().queue).toBe(before);
    expect(calls).toEqual([["lan_settle", { reservationId: 5 }]]);
    expect(toasts).toEqual([[en("lan.queueFull", { from: "intruso" }), 6000]]);
  });

  it("a malformed offer is settled and never queued", async () => {
    const { q, calls, flush } = recorder();
    q.offer({ ...event(3), dataUrl: "data:image/svg+xml;base64,PHN2Zz4=" });
    await flush();
    expect(q.snapshot().queue).toEqual([]);
    expect(calls).toEqual([["lan_settle", { reservationId: 3 }]]);
  });

  it("accepting adds the image and makes the next one the subject; rejecting adds nothing", async () => {
    const { q, calls, added, flush } = recorder();
    for (const n of [1, 2, 3, 4]) q.offer(event(n, { dataUrl: `${PNG}#${n}` }));
    await flush();
    calls.length = 0;
    q.accept(q.snapshot().queue[0]!.id);
    q.reject(q.snapshot().queue[0]!.id);
    await flush();
    expect(added).toEqual([`${PNG}#1`]);
    expect(q.snapshot().queue.map((i) => i.reservationId)).toEqual([3, 4]);
    // Each change reports; the last report carries the count left.
    expect(calls.every((c) => c[0] === "lan_set_pending")).toBe(true);
    expect(calls.at(-1)).toEqual(["lan_set_pending", { n: 2 }]);
  });

  it("a receiving error shows its text for four seconds, naming the host", () => {
    const { q, toasts } = recorder();
    q.failed({ host: "10.0.0.7", kind: "busy", error: "" });
    expect(toasts).toEqual([[en("lan.errBusy", { from: "10.0.0.7" }), 4000]]);
  });
});

describe("peers", () => {
  it("keep their first place, and fall away after 12 s of silence", () => {
    let peers = upsertPeer(new Map(), { id: "a", name: "A", host: "10.0.0.1", port: 49737 }, 0);
    peers = upsertPeer(peers, { id: "b", name: "B", host: "10.0.0.2", port: 49737 }, 1000);
    peers = upsertPeer(peers, { id: "a", name: "A2", host: "10.0.0.1", port: 49737 }, 5000);
    expect([...peers.keys()]).toEqual(["a", "b"]);
    expect(peers.get("a")!.name).toBe("A2");
    expect(sweepPeers(peers, 13000)).toBe(peers); // b is exactly 12 s old
    expect([...sweepPeers(peers, 13001).keys()]).toEqual(["a"]);
    expect([...sweepPeers(peers, 17001).keys()]).toEqual([]);
  });
});

describe("names", () => {
  it.each([
    ["C:\\Users\\ana\\captura 1.png", "captura 1.png"],
    ["/home/ana/shot.png", "shot.png"],
    ["/home/ana/", "capture.png"],
    [undefined, "capture.png"],
  ])("a capture saved at %s is sent as %s", (path, name) => expect(sendFileName(path, "capture")).toBe(name));

  it.each([
    ["  nuevo  ", "viejo", { name: "nuevo", field: "nuevo" }],
    ["", "viejo", { name: null, field: "viejo" }],
    ["   ", "viejo", { name: null, field: "viejo" }],
    [" viejo ", "viejo", { name: null, field: "viejo" }],
  ])("leaving the field with %j over %j", (input, current, r) => expect(commitDeviceName(input, current)).toEqual(r));
});

describe("one activation of the service", () => {
  function fakes(opts: { startFails?: string; lateListen?: boolean } = {}) {
    const calls: [string, unknown][] = [];
    let handler: ((m: { payload: unknown }) => void) | null = null;
    let releaseListen: () => void = () => {};
    let unlistened = 0;
    let tick: (() => void) | null = null;
    let timerStopped = false;
    let clock = 0;
    const deps: ActivationDeps = {
      invoke: async (cmd, args) => {
        calls.push([cmd, args]);
        if (cmd === "lan_start" && opts.startFails) throw new Error(opts.startFails);
        return null;
      },
      listen: (_event, h) => {
        handler = h;
        const off = () => void unlistened++;
        if (!opts.lateListen) return Promise.resolve(off);
        return new Promise((r) => (releaseListen = () => r(off)));
      },
      now: () => clock,
      every: (fn) => {
        tick = fn;
        return () => void (timerStopped = true);
      },
    };
    type Peers = ReadonlyMap<string, LanPeer>;
    let peers: Peers = new Map([["stale", { id: "stale", name: "", host: "", port: 0, lastSeen: 0 }]]);
    let startError = "stale";
    const on: Parameters<typeof startActivation>[2] = {
      peers: (u) => {
        peers = typeof u === "function" ? u(peers) : u;
      },
      startError: (t: string) => void (startError = t),
    };
    return {
      deps,
      on,
      calls,
      peers: () => peers,
      startError: () => startError,
      hear: (payload: unknown) => handler?.({ payload }),
      setClock: (t: number) => void (clock = t),
      tick: () => tick?.(),
      releaseListen: () => releaseListen(),
      unlistened: () => unlistened,
      timerStopped: () => timerStopped,
    };
  }
  const flush = () => new Promise((r) => setTimeout(r, 0));

  it("starts clean under the name, lists peers, sweeps the silent and stops once", async () => {
    const f = fakes();
    const end = startActivation("Equipo de Ana", f.deps, f.on);
    expect(f.peers().size).toBe(0);
    expect(f.startError()).toBe("");
    await flush();
    f.hear({ id: "x", name: "X", host: "10.0.0.2", port: 49737 });
    f.hear({ id: 5, name: "bad" });
    expect([...f.peers().keys()]).toEqual(["x"]);
    f.setClock(12001);
    f.tick();
    expect(f.peers().size).toBe(0);
    end();
    end();
    f.hear({ id: "y", name: "Y", host: "10.0.0.3", port: 49737 });
    expect(f.peers().size).toBe(0);
    expect(f.calls).toEqual([["lan_start", { name: "Equipo de Ana" }], ["lan_stop", undefined]]);
    expect(f.unlistened()).toBe(1);
    expect(f.timerStopped()).toBe(true);
  });

  it("shows a failed start, but not once the activation has ended", async () => {
    const f = fakes({ startFails: "no se pudo abrir el puerto UDP 49737: x" });
    startActivation("A", f.deps, f.on);
    await flush();
    expect(f.startError()).toBe("no se pudo abrir el puerto UDP 49737: x");
    const g = fakes({ startFails: "late" });
    g.on.startError("");
    const end = startActivation("A", g.deps, g.on);
    end();
    await flush();
    expect(g.startError()).toBe("");
  });

  it("a listener that arrives after the end is removed at once", async () => {
    const f = fakes({ lateListen: true });
    const end = startActivation("A", f.deps, f.on);
    end();
    expect(f.unlistened()).toBe(0);
    f.releaseListen();
    await flush();
    expect(f.unlistened()).toBe(1);
  });
});
