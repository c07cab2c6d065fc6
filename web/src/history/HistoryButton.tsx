// The way into the history: the capture strip's button. The dialog itself is mounted once by the
// main window, so it stays available while the strip is hidden.
import { History } from "lucide-react";
import { translate } from "../shell/i18n";
import { useLanguage } from "../shell/useLanguage";
import { setHistoryDialogOpen } from "./dialogState";

export function HistoryButton() {
  useLanguage();
  return (
    <button
      type="button"
      className="history-open"
      aria-label={translate("history.open")}
      title={translate("history.openTitle")}
      onClick={() => setHistoryDialogOpen(true)}
    >
      <History size={14} aria-hidden="true" />
      <span>{translate("history.open")}</span>
    </button>
  );
}
