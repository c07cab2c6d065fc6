// React views read the shell's small stores through one subscription hook.
import { useSyncExternalStore } from "react";

export function useStore<T>(subscribe: (l: () => void) => () => void, read: () => T): T {
  return useSyncExternalStore(subscribe, read, read);
}
