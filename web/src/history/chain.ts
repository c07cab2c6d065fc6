// Work that must run strictly one after another: each job starts when the previous one has
// ended, whatever its outcome.
export interface Chain {
  run<T>(job: () => Promise<T>): Promise<T>;
  // Settles once the chain has nothing left to run.
  idle(): Promise<void>;
}

export function createChain(): Chain {
  let tail: Promise<unknown> = Promise.resolve();
  return {
    run<T>(job: () => Promise<T>): Promise<T> {
      const next = tail.then(job);
      tail = next.then(
        () => undefined,
        () => undefined,
      );
      return next;
    },
    async idle(): Promise<void> {
      // Jobs may queue further jobs; wait until the chain stops growing.
      let seen: Promise<unknown>;
      do {
        seen = tail;
        await seen;
      } while (seen !== tail);
    },
  };
}
