// "Save and name": once the save has written the file, the status line's file-name field opens
// for editing on that file. The request waits (briefly) for the field of that file, which takes
// it, so a field shown later or again never opens by an old request.
import { createStore } from "../../shell/store";

export interface EditRequest {
  path: string;
  at: number;
}

// A request no field took by then is dropped.
export const EDIT_REQUEST_LIFE_MS = 5000;

const requests = createStore<EditRequest | null>(null, "name edit request");

export const editRequest = requests.get;
export const subscribeEditRequest = requests.subscribe;

export function requestNameEdit(path: string, now: number = Date.now()): void {
  requests.set({ path, at: now });
}

// True once for the field of the requested file, while the request is fresh.
export function takeNameEdit(path: string, now: number = Date.now()): boolean {
  const current = requests.get();
  if (!current || current.path !== path) return false;
  requests.set(null);
  return now - current.at <= EDIT_REQUEST_LIFE_MS;
}
