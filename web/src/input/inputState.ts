// Page state of the inputs that the layout draws: the drop overlay and the shortcuts help.
import { setModal } from "../shell/status";
import { createStore } from "../shell/store";

export interface InputState {
  dropOverlay: boolean;
  helpOpen: boolean;
}

const store = createStore<InputState>({ dropOverlay: false, helpOpen: false }, "input");
const set = store.patch;

export const inputState = store.get;
export const subscribeInputState = store.subscribe;

export function setDropOverlay(on: boolean): void {
  set({ dropOverlay: on });
}

export function helpOpen(): boolean {
  return store.get().helpOpen;
}

export function setHelpOpen(open: boolean): void {
  set({ helpOpen: open });
  setModal(open, "shortcutsHelp");
}

export function toggleHelp(): void {
  setHelpOpen(!store.get().helpOpen);
}

export const resetInputStateForTesting = store.resetForTesting;
