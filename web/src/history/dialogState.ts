// The history dialog's open flag and its search text, which keeps its value while the page
// lives (reopening the dialog shows the last query).
let open = false;
let query = "";
const listeners = new Set<() => void>();

function notify(): void {
  for (const l of [...listeners]) l();
}

export function historyDialogOpen(): boolean {
  return open;
}

export function subscribeHistoryDialog(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function setHistoryDialogOpen(next: boolean): void {
  if (next === open) return;
  open = next;
  notify();
}

export function historyQuery(): string {
  return query;
}

export function setHistoryQuery(next: string): void {
  query = next;
}
