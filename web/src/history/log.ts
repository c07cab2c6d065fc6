// Background failures go to the page's console, tagged with the command that failed; the next
// run retries what did not reach the store.
export type FailureLog = (command: string, error: unknown) => void;

export const consoleFailure: FailureLog = (command, error) => {
  console.error(command, error instanceof Error ? error.message : error);
};
