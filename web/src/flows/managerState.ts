// Whether the My Flows panel is open. The toolbar button and the side panel's Manage chip open
// the same panel; the page's modal flag follows it.
import { setModal } from "../shell/status";

let open = false;
const listeners = new Set<() => void>();

export function flowsManagerOpen(): boolean {
  return open;
}

export function subscribeFlowsManager(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function setFlowsManagerOpen(next: boolean): void {
  if (open === next) return;
  open = next;
  setModal(next, "flowsManager");
  for (const l of [...listeners]) l();
}
