// Whether the My Flows panel is open. The toolbar button and the side panel's Manage chip open
// the same panel; the page's modal flag follows it.
import { setModal } from "../shell/status";
import { createStore } from "../shell/store";

const open = createStore(false, "flows manager");

export const flowsManagerOpen = open.get;
export const subscribeFlowsManager = open.subscribe;

export function setFlowsManagerOpen(next: boolean): void {
  if (open.get() === next) return;
  open.set(next);
  setModal(next, "flowsManager");
}
