import { beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge } from "../shell/testing/fakeBridge";
import { resetUpdatePolicyForTesting } from "./policy";
import { startUnattendedInstaller, startUpdateScheduler, type SchedulerEnv } from "./scheduler";
import { createUpdateStore, type UpdateStore } from "./updateStore";
import { fakeUpdater, type FakeUpdater } from "./testing";

const MIN = 60_000;
const HOUR = 60 * MIN;
const flush = () => new Promise((r) => setTimeout(r, 0));

let clock: number;
let tick: (() => void) | null;
let focus: (() => void) | null;
let cleared: number;
let env: SchedulerEnv;
let updater: FakeUpdater;
let store: UpdateStore;

beforeEach(() => {
  installFakeBridge();
  resetUpdatePolicyForTesting();
  clock = 1_000_000_000;
  tick = null;
  focus = null;
  cleared = 0;
  env = {
    now: () => clock,
    setInterval: (fn) => {
      tick = fn;
      return 1;
    },
    clearInterval: () => {
      cleared += 1;
    },
    onFocus: async (fn) => {
      focus = fn;
      return () => {
        focus = null;
      };
    },
  };
  updater = fakeUpdater();
  store = createUpdateStore({ updater, now: () => clock, language: () => "en", restart: async () => null });
});

// Advances the clock minute by minute, ticking as a running timer would.
async function minutes(n: number) {
  for (let i = 0; i < n; i++) {
    clock += MIN;
    tick!();
    await flush();
  }
}

describe("the update scheduler", () => {
  it("checks at once, then 6 hours after the last success", async () => {
    const stop = startUpdateScheduler(store, env);
    await flush();
    expect(updater.checks).toBe(1);
    await minutes(359);
    expect(updater.checks).toBe(1);
    await minutes(1);
    expect(updater.checks).toBe(2);
    stop();
    expect(cleared).toBe(1);
  });

  it("a wake or a focus refreshes a check older than an hour", async () => {
    startUpdateScheduler(store, env);
    await flush();
    focus!();
    await flush();
    expect(updater.checks).toBe(1);
    await minutes(59);
    focus!();
    await flush();
    expect(updater.checks).toBe(1);
    await minutes(1);
    focus!();
    await flush();
    expect(updater.checks).toBe(2);
    // Asleep for two hours: the next tick comes late and counts as a wake.
    clock += 2 * HOUR;
    tick!();
    await flush();
    expect(updater.checks).toBe(3);
  });

  it("after a failed check nothing runs for 15 minutes, even on focus", async () => {
    updater.failCheck = "offline";
    startUpdateScheduler(store, env);
    await flush();
    expect(updater.checks).toBe(1);
    clock += 14 * MIN;
    focus!();
    await flush();
    expect(updater.checks).toBe(1);
    clock += MIN;
    focus!();
    await flush();
    expect(updater.checks).toBe(2);
  });

  it("a focus subscription that arrives after the stop is removed", async () => {
    let removed = 0;
    let resolveFocus!: (off: () => void) => void;
    env.onFocus = () => new Promise((r) => (resolveFocus = r));
    const stop = startUpdateScheduler(store, env);
    stop();
    resolveFocus(() => (removed += 1));
    await flush();
    expect(removed).toBe(1);
  });
});

describe("the unattended installer's rhythm", () => {
  it("tries every minute and at once when a new version is offered", async () => {
    const asked: number[] = [];
    const status = async () => {
      asked.push(clock);
      return { enabled: true, windowVisible: true, unsavedCaptures: 0, busy: false };
    };
    const stop = startUnattendedInstaller(status, store, env);
    updater.offer = { version: "1.8.0" };
    await store.check();
    await flush();
    expect(asked).toHaveLength(1);
    await store.check(); // the same version again: no extra attempt
    await flush();
    expect(asked).toHaveLength(1);
    clock += MIN;
    tick!();
    await flush();
    expect(asked).toHaveLength(2);
    stop();
  });
});
