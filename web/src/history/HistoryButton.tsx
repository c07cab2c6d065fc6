// The main window's way into the history: a toolbar button and the dialog it opens.
import { History } from "lucide-react";
import { translate } from "../shell/i18n";
import { useLanguage } from "../shell/useLanguage";
import { setHistoryDialogOpen } from "./dialogState";
import { HistoryDialog } from "./HistoryDialog";

export function HistoryButton() {
  useLanguage();
  return (
    <>
      <button
        type="button"
        className="history-open"
        aria-label={translate("history.open")}
        title={translate("history.openTitle")}
        onClick={() => setHistoryDialogOpen(true)}
      >
        <History size={16} aria-hidden="true" />
        <span>{translate("history.open")}</span>
      </button>
      <HistoryDialog />
    </>
  );
}
