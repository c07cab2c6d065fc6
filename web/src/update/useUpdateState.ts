// Views follow the update store: every change is a new record.
import { useSyncExternalStore } from "react";
import { updateStore, type UpdateStore } from "./updateStore";
import type { UpdateState } from "./updateState";

export function useUpdateState(store: UpdateStore = updateStore): UpdateState {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
