// Views follow the update store: every change is a new record.
import { useStore } from "../shell/useStore";
import { updateStore, type UpdateStore } from "./updateStore";
import type { UpdateState } from "./updateState";

export function useUpdateState(store: UpdateStore = updateStore): UpdateState {
  return useStore(store.subscribe, store.get);
}
