// The capture list as the main window shows it: the thumbnails, newest first, the capacity
// gauge and the undo notice of closed or evicted captures.
import { useSyncExternalStore } from "react";
import { translate } from "../shell/i18n";
import { useLanguage } from "../shell/useLanguage";
import { LIST_LIMIT } from "./captureItem";
import {
  captureListState,
  discardClosed,
  saveClosed,
  setActiveCapture,
  subscribeCaptureList,
  undoClose,
  undoNotice,
} from "./captureList";
import { listGauge } from "./captureListModel";
import "./capture.css";

export function useCaptureList() {
  return useSyncExternalStore(subscribeCaptureList, captureListState, captureListState);
}

export function CaptureStrip() {
  useLanguage();
  const state = useCaptureList();
  const gauge = listGauge(state.items, LIST_LIMIT);
  const notice = undoNotice(state.closed);
  return (
    <section className="capture-strip">
      <ul className="capture-list" data-count={state.items.length}>
        {state.items.map((c) => (
          <li
            key={c.id}
            data-id={c.id}
            className={c.id === state.activeId ? "capture-thumb active" : "capture-thumb"}
            onClick={() => setActiveCapture(c.id)}
          >
            <img src={c.image} alt={translate("filmstrip.thumbAlt")} />
          </li>
        ))}
      </ul>
      <div className={`capture-gauge gauge-${gauge.level}`} data-unsaved={gauge.unsaved} data-left={gauge.left}>
        {gauge.count}/{LIST_LIMIT}
      </div>
      {notice && (
        <div className="undo-toast" role="status">
          <span>{notice.text}</span>
          {notice.warn && (
            <>
              {" · "}
              <span className="undo-toast-warn">{notice.warn}</span>
            </>
          )}
          {notice.actions.includes("save") && (
            <button type="button" onClick={() => void saveClosed()}>
              {translate("filmstrip.saveEvicted")}
            </button>
          )}
          {notice.actions.includes("discard") && (
            <button type="button" title={translate("filmstrip.evictedDismissTitle")} onClick={discardClosed}>
              {translate("filmstrip.evictedDismiss")}
            </button>
          )}
          {notice.actions.includes("undo") && (
            <button type="button" onClick={undoClose}>
              {translate("filmstrip.undo")}
            </button>
          )}
        </div>
      )}
    </section>
  );
}
