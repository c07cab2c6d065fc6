// The shortcuts help: a modal panel of key labels and what they do, in sections.
import { useEffect } from "react";
import { formatKeyCombo, hasText, translate, type TextKey } from "../shell/i18n";
import { setHelpOpen } from "../input/inputState";

type Row = [label: string, text: TextKey];
const tools: Row[] = [
  ["V", "shortcuts.toolSelect"], ["A", "shortcuts.toolArrow"], ["L", "shortcuts.toolLine"], ["R", "shortcuts.toolRect"],
  ["E", "shortcuts.toolEllipse"], ["T", "shortcuts.toolText"], ["N", "shortcuts.toolBadge"], ["B", "shortcuts.toolBlur"],
  ["H", "shortcuts.toolHighlight"], ["F", "shortcuts.toolSpotlight"], ["C", "shortcuts.toolCrop"], ["M", "shortcuts.toolMeasure"],
];

export function helpSections(): { title: TextKey; rows: Row[] }[] {
  return [
    {
      title: "shortcuts.secCapture",
      rows: [["{mod}{shift}2", "shortcuts.captureScreen"], ["{mod}{shift}7", "shortcuts.captureRegion"], ["{mod}{shift}8", "shortcuts.copyText"]],
    },
    { title: "shortcuts.secTools", rows: tools },
    {
      title: "shortcuts.secEdit",
      rows: [
        ["{mod}Z", "shortcuts.undo"], ["{mod}{shift}Z", "shortcuts.redo"], ["Del", "shortcuts.delete"],
        ["← ↑ → ↓ / {shift}← ↑ → ↓", "shortcuts.nudge"], ["{mod}D", "shortcuts.duplicate"], ["Esc", "shortcuts.escDeselect"],
        ["Esc", "shortcuts.escCrop"], ["⇧ / {altKey}", "shortcuts.measureMods"], ["{modKey} + @shortcuts.wheel", "shortcuts.zoom"],
      ],
    },
    {
      title: "shortcuts.secOutput",
      rows: [["{mod}{shift}S", "shortcuts.saveName"], ["{mod}↩", "shortcuts.copyClose"], ["{mod}V", "shortcuts.paste"], ["@shortcuts.rightClickCopy", "shortcuts.autoCopy"]],
    },
    { title: "shortcuts.secNav", rows: [["← / →", "shortcuts.prevNext"], ["?", "shortcuts.help"]] },
  ];
}

// "@key" inside a label is a dictionary text.
export function keyLabel(pattern: string): string {
  return formatKeyCombo(pattern).replace(/@([\w.]+)/g, (_m, key: string) => {
    if (!hasText(key)) throw new Error(`unknown text key in a shortcut label: ${key}`);
    return translate(key);
  });
}

export function ShortcutsHelp() {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      setHelpOpen(false);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  return (
    <div className="modal-backdrop" onClick={() => setHelpOpen(false)}>
      <div className="help-panel" role="dialog" aria-modal="true" aria-labelledby="help-title" onClick={(e) => e.stopPropagation()}>
        <div className="help-head">
          <h2 id="help-title">{translate("shortcuts.title")}</h2>
          <button type="button" onClick={() => setHelpOpen(false)}>
            {translate("shortcuts.close")}
          </button>
        </div>
        <div className="help-body">
          {helpSections().map((s) => (
            <section key={s.title}>
              <h3>{translate(s.title)}</h3>
              {s.rows.map(([label, text], i) => (
                <div className="help-row" key={i}>
                  <kbd className="help-key">{keyLabel(label)}</kbd>
                  <span>{translate(text)}</span>
                </div>
              ))}
            </section>
          ))}
        </div>
      </div>
    </div>
  );
}
