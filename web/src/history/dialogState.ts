// The history dialog's open flag and its search text, which keeps its value while the page
// lives (reopening the dialog shows the last query).
import { createStore } from "../shell/store";

const open = createStore(false, "history dialog");
let query = "";

export const historyDialogOpen = open.get;
export const subscribeHistoryDialog = open.subscribe;
export const setHistoryDialogOpen = open.set;

export function historyQuery(): string {
  return query;
}

export function setHistoryQuery(next: string): void {
  query = next;
}
