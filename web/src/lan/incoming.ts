// The main window's side of receiving: the queue of images offered by peers, the count of waiting
// images reported to the receiver, and the reservations released once that count includes them.
// The receiver counts a new image first as a reservation and then, after `lan_set_pending`
// succeeded, as a waiting image, never as neither: a reservation is settled only after the next
// successful report.
import type { TextKey, TextValues } from "../shell/i18n";
import { createStore } from "../shell/store";
import {
  enqueueIncoming,
  INCOMING_LIMIT,
  LAN_ERROR_TOAST_MS,
  lanErrorTextKey,
  parseIncoming,
  QUEUE_FULL_TOAST_MS,
  removeIncoming,
  reservationOf,
  type IncomingItem,
} from "./model";

export interface IncomingDeps {
  invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
  toast: (text: string, lifeMs: number) => void;
  t: (key: TextKey, values?: TextValues) => string;
  addCapture: (dataUrl: string) => void;
  newId: () => string;
}

export interface IncomingState {
  queue: readonly IncomingItem[];
  settle: readonly number[];
}

export class IncomingQueue {
  private readonly store = createStore<IncomingState>({ queue: [], settle: [] }, "lan queue");
  // Reports in flight are chained so the last one sent is the last one the receiver stores.
  private reporting: Promise<void> = Promise.resolve();

  constructor(private readonly deps: IncomingDeps) {}

  snapshot = (): IncomingState => this.store.get();

  subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);

  private get state(): IncomingState {
    return this.store.get();
  }

  private set(next: IncomingState): void {
    const lengthChanged = next.queue.length !== this.state.queue.length;
    this.store.set(next);
    if (lengthChanged) this.reportPending();
  }

  private settleNow(id: number): void {
    this.deps.invoke("lan_settle", { reservationId: id }).catch(() => {});
  }

  // `lan-incoming`.
  offer(payload: unknown): void {
    const item = parseIncoming(payload);
    if (!item) {
      const id = reservationOf(payload);
      if (id !== null) this.settleNow(id);
      return;
    }
    const r = enqueueIncoming(this.state.queue, item, this.deps.newId(), INCOMING_LIMIT);
    if (r.dropped) {
      this.deps.toast(this.deps.t("lan.queueFull", { from: item.from }), QUEUE_FULL_TOAST_MS);
      this.settleNow(item.reservationId);
      return;
    }
    this.set({ queue: r.queue, settle: [...this.state.settle, item.reservationId] });
  }

  // `lan-error`.
  failed(payload: unknown): void {
    const p = (typeof payload === "object" && payload !== null ? payload : {}) as Record<string, unknown>;
    const from = typeof p.host === "string" ? p.host : "";
    this.deps.toast(this.deps.t(lanErrorTextKey(p.kind), { from }), LAN_ERROR_TOAST_MS);
  }

  accept(id: string): void {
    const item = this.state.queue.find((q) => q.id === id);
    if (!item) return;
    this.deps.addCapture(item.dataUrl);
    this.set({ ...this.state, queue: removeIncoming(this.state.queue, id) });
  }

  reject(id: string): void {
    if (!this.state.queue.some((q) => q.id === id)) return;
    this.set({ ...this.state, queue: removeIncoming(this.state.queue, id) });
  }

  // Tells the receiver how many images wait; on success releases the reservations queued so far.
  reportPending(): Promise<void> {
    const run = async () => {
      // Read when sent: the count covers exactly the images whose reservations go next.
      const n = this.state.queue.length;
      const ids = this.state.settle;
      try {
        await this.deps.invoke("lan_set_pending", { n });
      } catch {
        return; // the reservations wait for the next successful report
      }
      if (ids.length === 0) return;
      this.store.patch({ settle: this.state.settle.filter((x) => !ids.includes(x)) });
      for (const id of ids) this.settleNow(id);
    };
    this.reporting = this.reporting.then(run, run);
    return this.reporting;
  }
}
