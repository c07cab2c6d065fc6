// The file strip at the bottom of the main window: one thumbnail per capture of the list, newest
// first, with its badges and a close button; save all and clear; the list's capacity gauge and
// the undo notice of closed or evicted captures. A thumbnail dragged out of the window carries
// the capture, with its marks, as a file.
import { AlertTriangle, ArrowDownToLine, LoaderCircle, SaveAll, Workflow, X } from "lucide-react";
import { useEffect, useRef, type DragEvent } from "react";
import { captureIsUnsaved, LIST_LIMIT, saveSignature, type CaptureItem } from "../../capture/captureItem";
import {
  closeCaptures,
  discardClosed,
  saveClosed,
  setActiveCapture,
  undoClose,
  undoNotice,
} from "../../capture/captureList";
import { listGauge } from "../../capture/captureListModel";
import { useCaptureList } from "../../capture/CaptureStrip";
import { HistoryButton } from "../../history/HistoryButton";
import { CaptureThumb } from "../../mainwindow/CaptureThumb";
import { currentLanguage, translate } from "../../shell/i18n";
import { errorMessage, showError } from "../../shell/status";
import { useLanguage } from "../../shell/useLanguage";
import { dragOut, saveAllUnsaved } from "../saving/saving";
import { stripBadges, type Badge } from "./badges";
import "./strip.css";

function BadgeIcon({ badge }: { badge: Badge }) {
  switch (badge.kind) {
    case "busy":
      return (
        <span className="strip-badge busy" title={translate(badge.titleKey)}>
          <LoaderCircle size={12} aria-hidden="true" />
        </span>
      );
    case "flow":
      return (
        <span className="strip-badge flow" title={translate(badge.titleKey, badge.values)}>
          <Workflow size={12} aria-hidden="true" />
        </span>
      );
    case "flowError":
      return (
        <span className="strip-badge flow-error" title={badge.title}>
          <AlertTriangle size={12} aria-hidden="true" />
        </span>
      );
    case "saved":
      return (
        <span
          className={`strip-badge saved${badge.modified ? " modified" : ""}`}
          title={`${translate(badge.modified ? "filmstrip.savedModified" : "filmstrip.saved")}: ${badge.path}`}
        >
          <ArrowDownToLine size={12} aria-hidden="true" />
        </span>
      );
  }
}

function Thumb({ capture, active }: { capture: CaptureItem; active: boolean }) {
  const el = useRef<HTMLLIElement>(null);
  useEffect(() => {
    if (active) el.current?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [active]);
  const onDragStart = (e: DragEvent) => {
    // The page's own drag would carry an image element; the shell's carries a file.
    e.preventDefault();
    void dragOut(capture);
  };
  const alt = translate("filmstrip.thumbAlt");
  return (
    <li
      ref={el}
      data-id={capture.id}
      className={active ? "capture-thumb active" : "capture-thumb"}
      title={new Date(capture.createdAt).toLocaleTimeString(currentLanguage())}
      draggable
      onDragStart={onDragStart}
      onClick={() => setActiveCapture(capture.id)}
    >
      <CaptureThumb image={capture.image} alt={alt} />
      <span className="strip-badges">
        {stripBadges(capture, saveSignature(capture)).map((b, i) => (
          <BadgeIcon key={i} badge={b} />
        ))}
      </span>
      <button
        type="button"
        className="strip-remove"
        aria-label={translate("filmstrip.remove")}
        title={translate("filmstrip.remove")}
        onClick={(e) => {
          e.stopPropagation();
          closeCaptures([capture.id]);
        }}
      >
        <X size={12} aria-hidden="true" />
      </button>
    </li>
  );
}

function UndoNotice() {
  const state = useCaptureList();
  const notice = undoNotice(state.closed);
  if (!notice) return null;
  return (
    <div className="undo-toast" role="status">
      <span>{notice.text}</span>
      {notice.warn && (
        <>
          {" · "}
          <span className="undo-toast-warn">{notice.warn}</span>
        </>
      )}
      {notice.actions.includes("save") && (
        <button type="button" onClick={() => void saveClosed().catch((e) => showError(errorMessage(e)))}>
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
  );
}

export function FileStrip() {
  useLanguage();
  const state = useCaptureList();
  const gauge = listGauge(state.items, LIST_LIMIT);
  const unsaved = state.items.filter(captureIsUnsaved).length;
  const gaugeTitle =
    gauge.level === "full"
      ? translate("filmstrip.gaugeFull")
      : gauge.level === "warn"
        ? translate("filmstrip.gaugeWarn", { left: gauge.left })
        : translate("filmstrip.gaugeHint", { max: LIST_LIMIT });
  return (
    <section className="capture-strip file-strip">
      {/* Shown only while the list holds captures. */}
      <div className="strip-row" hidden={state.items.length === 0}>
        <span className="strip-label" title={translate("filmstrip.navHint")}>
          {translate("filmstrip.label")}
        </span>
        <HistoryButton />
        <ul className="capture-list" data-count={state.items.length}>
          {state.items.map((c) => (
            <Thumb key={c.id} capture={c} active={c.id === state.activeId} />
          ))}
        </ul>
        <div className="strip-actions">
          <span className={`capture-gauge gauge-${gauge.level}`} data-unsaved={gauge.unsaved} data-left={gauge.left} title={gaugeTitle}>
            {translate("filmstrip.gauge", { unsaved: gauge.unsaved, max: LIST_LIMIT })}
          </span>
          <button
            type="button"
            className="strip-save-all"
            disabled={unsaved === 0}
            title={translate("filmstrip.saveAllTitle")}
            onClick={() => void saveAllUnsaved().catch((e) => showError(errorMessage(e)))}
          >
            <SaveAll size={14} aria-hidden="true" />
            {unsaved > 0 ? translate("filmstrip.saveAllN", { n: unsaved }) : translate("filmstrip.saveAll")}
          </button>
          <button type="button" className="strip-clear" title={translate("filmstrip.clearTitle")} onClick={() => closeCaptures(state.items.map((c) => c.id))}>
            {translate("filmstrip.clear")}
          </button>
        </div>
      </div>
      <UndoNotice />
    </section>
  );
}
