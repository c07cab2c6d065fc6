// What the main window knows for the side panel beyond the capture and the settings: whether the
// model server answered its model list (asked when the settings load, at start and after the
// preferences close).
let running = false;
const listeners = new Set<() => void>();

export function ollamaRunning(): boolean {
  return running;
}

export function setOllamaRunning(on: boolean): void {
  if (on === running) return;
  running = on;
  for (const l of [...listeners]) l();
}

export function subscribeOllamaRunning(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function resetPanelStoreForTesting(): void {
  running = false;
  listeners.clear();
}
