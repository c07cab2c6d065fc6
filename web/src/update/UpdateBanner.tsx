// The update banner at the top of the main window: the offer, the download's progress, the
// install, or the failure, with the release notes on demand.
import { useState } from "react";
import { translate } from "../shell/i18n";
import { useLanguage } from "../shell/useLanguage";
import { installWithConfirmation } from "./policy";
import { useUpdateState } from "./useUpdateState";
import { updateStore, type UpdateStore } from "./updateStore";
import { bannerVisible, downloadPercent, type UpdateState } from "./updateState";
import "./update.css";

export function bannerText(s: UpdateState): string {
  switch (s.phase) {
    case "downloading": {
      const pct = downloadPercent(s);
      return pct === null
        ? translate("update.downloading")
        : translate("update.downloadingPct", { version: s.version, pct });
    }
    case "installing":
      return translate("update.installing");
    case "error":
      return translate("update.error");
    default:
      return translate("update.available", { version: s.version });
  }
}

export function UpdateBanner({ store = updateStore }: { store?: UpdateStore }) {
  useLanguage();
  const s = useUpdateState(store);
  const [notesOpen, setNotesOpen] = useState(false);
  if (!bannerVisible(s)) return null;
  const working = s.phase === "downloading" || s.phase === "installing";
  const pct = s.phase === "downloading" ? downloadPercent(s) : null;
  return (
    <div className="update-banner" role="status" data-status={s.phase}>
      <div className="update-banner-row">
        <span className="update-banner-text">{bannerText(s)}</span>
        {!working && (
          <span className="update-banner-actions">
            {s.notes !== "" && (
              <button type="button" className="update-banner-later" onClick={() => setNotesOpen((o) => !o)}>
                {translate(notesOpen ? "update.notesHide" : "update.notesShow")}
              </button>
            )}
            <button type="button" className="update-banner-later" onClick={() => store.dismiss()}>
              {translate("update.later")}
            </button>
            <button
              type="button"
              className="update-banner-action"
              onClick={() => void installWithConfirmation(store)}
            >
              {translate("update.action")}
            </button>
          </span>
        )}
      </div>
      {pct !== null && (
        <div className="update-banner-progress" style={{ width: `${pct}%` }} />
      )}
      {!working && notesOpen && s.notes !== "" && <div className="update-banner-notes">{s.notes}</div>}
    </div>
  );
}
