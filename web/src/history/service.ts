// The page's one history mirror, talking to the history store's commands.
import { invoke } from "../ipc";
import { consoleFailure } from "./log";
import { createHistoryMirror } from "./mirror";
import { makeHistoryThumb } from "./thumb";

export const historyMirror = createHistoryMirror({
  store: {
    put: (id, meta, image) => invoke("history_put", { id, meta, image }),
    remove: (ids) => invoke("history_remove", { ids }),
    clear: () => invoke("history_clear"),
  },
  makeThumb: makeHistoryThumb,
  log: consoleFailure,
});
