// "Save and name": once the save has written the file, the status line's file-name field opens
// for editing on that file. The request is one record the field watches.
export interface EditRequest {
  path: string;
  serial: number;
}

let current: EditRequest | null = null;
let serial = 0;
const listeners = new Set<() => void>();

export function editRequest(): EditRequest | null {
  return current;
}

export function subscribeEditRequest(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function requestNameEdit(path: string): void {
  current = { path, serial: ++serial };
  for (const l of [...listeners]) l();
}
