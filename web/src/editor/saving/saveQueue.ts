// The per-capture save queue: the saves of one capture run strictly one after another, each
// handed the path the previous one wrote, so two quick saves (or a save during an automatic
// save) write one file. Saves of different captures run side by side.
export interface SaveQueue {
  // Runs the job after every job queued earlier under the key, whatever their outcome; answers
  // the job's own outcome.
  run<T>(key: string, job: (recorded: string | undefined) => Promise<T>): Promise<T>;
  // The path just written for the key, handed to the jobs that follow.
  record(key: string, path: string): void;
  // Keys with a job queued or running.
  pending(): number;
}

export function createSaveQueue(): SaveQueue {
  const tails = new Map<string, Promise<void>>();
  const recorded = new Map<string, string>();
  return {
    run<T>(key: string, job: (recorded: string | undefined) => Promise<T>): Promise<T> {
      const before = tails.get(key) ?? Promise.resolve();
      const result = before.then(() => job(recorded.get(key)));
      const tail = result.then(
        () => undefined,
        () => undefined,
      );
      tails.set(key, tail);
      void tail.then(() => {
        // The last job of the chain: the chain and its path go. The capture keeps the path as
        // its saved path from here on.
        if (tails.get(key) === tail) {
          tails.delete(key);
          recorded.delete(key);
        }
      });
      return result;
    },
    record(key: string, path: string): void {
      recorded.set(key, path);
    },
    pending(): number {
      return tails.size;
    },
  };
}
