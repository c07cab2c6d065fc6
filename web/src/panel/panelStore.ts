// What the main window knows for the side panel beyond the capture and the settings: whether the
// model server answered its model list (asked when the settings load, at start and after the
// preferences close).
import { createStore } from "../shell/store";

const running = createStore(false, "model server");

export const ollamaRunning = running.get;
export const setOllamaRunning = running.set;
export const subscribeOllamaRunning = running.subscribe;
export const resetPanelStoreForTesting = running.resetForTesting;
