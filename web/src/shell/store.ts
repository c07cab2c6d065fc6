// The page's small state holders: one value, replaced whole or merged field by field, and the
// listeners told synchronously after each change. A listener that throws is written to the
// console and the rest are still told, so one faulty view never leaves the others stale nor
// breaks the code that made the change. A listener removed while the others are being told is
// not called afterwards; one added then waits for the next change.
export type Listener<T> = (value: T) => void;

export interface Store<T> {
  get(): T;
  // Replaces the value; the same value again changes nothing and tells no one.
  set(next: T): void;
  // Merges fields into an object value; when every given field already holds that value
  // nothing changes and no one is told.
  patch(part: Partial<T>): void;
  subscribe(listener: Listener<T>): () => void;
  // The initial value again and no listeners: each test case starts from a fresh page.
  resetForTesting(): void;
}

// An initial function runs at the first read (and again at the first read after a reset), so a
// value that depends on the page's surroundings is taken when it is first needed.
export function createStore<T>(initial: T | (() => T), name = "store"): Store<T> {
  const fresh = (): T => (typeof initial === "function" ? (initial as () => T)() : initial);
  let value!: T;
  let ready = false;
  const get = (): T => {
    if (!ready) {
      value = fresh();
      ready = true;
    }
    return value;
  };
  const listeners = new Set<Listener<T>>();

  const notify = (): void => {
    for (const l of [...listeners]) {
      if (!listeners.has(l)) continue;
      try {
        // The value as it is now: a listener before may have changed it again.
        l(get());
      } catch (e) {
        console.error(`${name} listener failed`, e);
      }
    }
  };

  return {
    get,
    set(next) {
      if (Object.is(next, get())) return;
      value = next;
      notify();
    },
    patch(part) {
      const cur = get() as Record<string, unknown>;
      const changed = Object.entries(part).some(([k, v]) => !Object.is(cur[k], v) || !(k in cur));
      if (!changed) return;
      value = { ...value, ...part };
      notify();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    resetForTesting() {
      ready = false;
      listeners.clear();
    },
  };
}
