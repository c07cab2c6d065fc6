// "Save and name": once the save has written the file, the status line's file-name field opens
// for editing on that file. The request waits (briefly) for the field of that file, which takes
// it, so a field shown later or again never opens by an old request.
export interface EditRequest {
  path: string;
  at: number;
}

// A request no field took by then is dropped.
export const EDIT_REQUEST_LIFE_MS = 5000;

let current: EditRequest | null = null;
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

export function requestNameEdit(path: string, now: number = Date.now()): void {
  current = { path, at: now };
  for (const l of [...listeners]) l();
}

// True once for the field of the requested file, while the request is fresh.
export function takeNameEdit(path: string, now: number = Date.now()): boolean {
  if (!current || current.path !== path) return false;
  const fresh = now - current.at <= EDIT_REQUEST_LIFE_MS;
  current = null;
  return fresh;
}
