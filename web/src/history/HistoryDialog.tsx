// The history dialog: every stored capture, newest first, filtered by the search text; an item
// opens its capture again, its corner button deletes it, the footer clears them all.
import { useEffect, useMemo, useState, type MouseEvent } from "react";
import { createPortal } from "react-dom";
import { Trash2, X } from "lucide-react";
import { invoke } from "../ipc";
import { confirmDialog } from "../shell/dialogs";
import { translate } from "../shell/i18n";
import { useLanguage } from "../shell/useLanguage";
import { useStore } from "../shell/useStore";
import { readHistoryEntries, type HistoryEntry } from "./captureMeta";
import { historyDialogOpen, historyQuery, setHistoryDialogOpen, setHistoryQuery, subscribeHistoryDialog } from "./dialogState";
import { consoleFailure } from "./log";
import { openHistoryEntry } from "./open";
import { filterHistoryEntries } from "./search";
import { historyMirror } from "./service";
import "./history.css";

export const TOOLTIP_CHARS = 200;

function close(): void {
  setHistoryDialogOpen(false);
}

function HistoryItem({ entry, when, onRemove }: { entry: HistoryEntry; when: string; onRemove: () => void }) {
  const tip = entry.text === "" ? undefined : [...entry.text].slice(0, TOOLTIP_CHARS).join("");
  return (
    <li className="history-item" data-id={entry.id}>
      <button type="button" className="history-thumb" title={tip} onClick={() => void openHistoryEntry(entry)}>
        {entry.thumb ? <img src={entry.thumb} alt="" draggable={false} /> : <span className="history-nothumb">?</span>}
      </button>
      <div className="history-when">{when}</div>
      <div className="history-source">{entry.source ?? ""}</div>
      <button
        type="button"
        className="history-remove"
        aria-label={translate("history.remove")}
        title={translate("history.remove")}
        onClick={onRemove}
      >
        <Trash2 size={14} aria-hidden="true" />
      </button>
    </li>
  );
}

function HistoryPanel() {
  const lang = useLanguage();
  const [entries, setEntries] = useState<HistoryEntry[] | null>(null);
  const [query, setQuery] = useState(historyQuery);

  useEffect(() => {
    let live = true;
    invoke<unknown>("history_list").then(
      (texts) => {
        if (live) setEntries(readHistoryEntries(Array.isArray(texts) ? texts : []));
      },
      (e) => {
        consoleFailure("history_list", e);
        if (live) setEntries([]);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  // Esc closes the dialog and goes no further into the page.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      close();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  const format = useMemo(() => new Intl.DateTimeFormat(lang, { dateStyle: "short", timeStyle: "short" }), [lang]);
  const shown = entries ? filterHistoryEntries(entries, query) : [];

  const remove = (id: string) => {
    setEntries((list) => (list ? list.filter((e) => e.id !== id) : list));
    void historyMirror.remove([id]);
  };
  const clearAll = async () => {
    const n = entries?.length ?? 0;
    const ok = await confirmDialog({
      title: translate("history.clear"),
      body: translate("history.clearConfirm", { n }),
      kind: "warning",
      ok: translate("history.clear"),
      cancel: translate("common.cancel"),
    });
    if (!ok) return;
    setEntries([]);
    void historyMirror.clear();
  };
  const onBackdrop = (e: MouseEvent) => {
    if (e.target === e.currentTarget) close();
  };

  return (
    <div className="history-backdrop" onMouseDown={onBackdrop}>
      <div className="history-panel" role="dialog" aria-modal="true" aria-label={translate("history.title")}>
        <header className="history-head">
          <h2>
            {translate("history.title")}
            {entries ? ` · ${entries.length}` : ""}
          </h2>
          <button type="button" className="history-close" aria-label={translate("common.close")} onClick={close}>
            <X size={16} aria-hidden="true" />
          </button>
        </header>
        <input
          className="history-search"
          type="search"
          autoFocus
          value={query}
          placeholder={translate("history.search")}
          aria-label={translate("history.search")}
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          onFocus={(e) => e.currentTarget.select()}
          onChange={(e) => {
            setQuery(e.target.value);
            setHistoryQuery(e.target.value);
          }}
        />
        <div className="history-body">
          {entries === null ? (
            <p className="history-note">{translate("history.loading")}</p>
          ) : entries.length === 0 ? (
            <p className="history-note">{translate("history.empty")}</p>
          ) : shown.length === 0 ? (
            <p className="history-note">{translate("history.noMatch")}</p>
          ) : (
            <ul className="history-grid">
              {shown.map((e) => (
                <HistoryItem key={e.id} entry={e} when={format.format(new Date(e.createdAt))} onRemove={() => remove(e.id)} />
              ))}
            </ul>
          )}
        </div>
        {entries && entries.length > 0 && (
          <footer className="history-foot">
            <button type="button" className="history-clear" onClick={() => void clearAll()}>
              {translate("history.clear")}
            </button>
          </footer>
        )}
      </div>
    </div>
  );
}

export function HistoryDialog() {
  const open = useStore(subscribeHistoryDialog, historyDialogOpen);
  return open ? createPortal(<HistoryPanel />, document.body) : null;
}
