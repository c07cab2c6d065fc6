// Page state of the inputs that the layout draws: the drop overlay and the shortcuts help.
import { setModal } from "../shell/status";

export interface InputState {
  dropOverlay: boolean;
  helpOpen: boolean;
}

let state: InputState = { dropOverlay: false, helpOpen: false };
const listeners = new Set<() => void>();

function set(part: Partial<InputState>): void {
  const next = { ...state, ...part };
  if (next.dropOverlay === state.dropOverlay && next.helpOpen === state.helpOpen) return;
  state = next;
  for (const l of [...listeners]) l();
}

export function inputState(): InputState {
  return state;
}

export function subscribeInputState(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function setDropOverlay(on: boolean): void {
  set({ dropOverlay: on });
}

export function helpOpen(): boolean {
  return state.helpOpen;
}

export function setHelpOpen(open: boolean): void {
  set({ helpOpen: open });
  setModal(open, "shortcutsHelp");
}

export function toggleHelp(): void {
  setHelpOpen(!state.helpOpen);
}

export function resetInputStateForTesting(): void {
  state = { dropOverlay: false, helpOpen: false };
  listeners.clear();
}
