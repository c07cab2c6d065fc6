// The project picker at the left end of the status bar: the shown project (the open capture's,
// else the active one), a menu to choose, create or remove projects.
import { Check, ChevronDown, FolderKanban, Plus, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { CaptureItem } from "../../capture/captureItem";
import { translate } from "../../shell/i18n";
import { shellInfo, subscribeShellInfo } from "../../shell/info";
import { useLanguage } from "../../shell/useLanguage";
import { useStore } from "../../shell/useStore";
import { createProject, removeProject, selectProject, shownProject } from "./projects";
import "./projects.css";

export function ProjectPicker({ active }: { active: CaptureItem | null }) {
  useLanguage();
  const info = useStore(subscribeShellInfo, shellInfo);
  const [open, setOpen] = useState(false);
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState("");
  const root = useRef<HTMLDivElement>(null);
  const shown = shownProject(active);

  useEffect(() => {
    if (!open && !adding) return;
    const outside = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) {
        setOpen(false);
        setAdding(false);
      }
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [open, adding]);

  const choose = (id: string | null) => {
    selectProject(id);
    setOpen(false);
  };
  const create = () => {
    if (name.trim() === "") return;
    void createProject(name);
    setName("");
    setAdding(false);
    setOpen(false);
  };

  return (
    <div className="project-picker" ref={root}>
      <button
        type="button"
        className={`project-pill${shown ? " has-project" : ""}`}
        title={translate("projects.pillTitle")}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <FolderKanban size={14} aria-hidden="true" />
        <span className="project-pill-name">{shown ? shown.name : translate("projects.none")}</span>
        <ChevronDown size={12} aria-hidden="true" />
      </button>
      {open && (
        <div className="project-menu" role="menu">
          <div className="project-menu-head">{translate("projects.section")}</div>
          <button type="button" role="menuitemradio" aria-checked={!shown} className="project-item" onClick={() => choose(null)}>
            <span className="project-check">{!shown && <Check size={14} aria-hidden="true" />}</span>
            <span>{translate("projects.none")}</span>
          </button>
          {info.projects.map((p) => (
            <div key={p.id} className="project-row">
              <button
                type="button"
                role="menuitemradio"
                aria-checked={shown?.id === p.id}
                className="project-item"
                title={p.folder}
                onClick={() => choose(p.id)}
              >
                <span className="project-check">{shown?.id === p.id && <Check size={14} aria-hidden="true" />}</span>
                <span className="project-item-text">
                  <span>{p.name}</span>
                  <small>{`${translate("projects.savesTo")}: ${p.prefix}-###.png`}</small>
                </span>
              </button>
              <button
                type="button"
                className="project-remove"
                aria-label={translate("projects.remove")}
                title={translate("projects.remove")}
                onClick={() => removeProject(p.id)}
              >
                <X size={12} aria-hidden="true" />
              </button>
            </div>
          ))}
          <div className="project-sep" />
          {adding ? (
            <div className="project-new">
              <input
                autoFocus
                value={name}
                placeholder={translate("projects.namePlaceholder")}
                onChange={(e) => setName(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") create();
                  if (e.key === "Escape") {
                    e.stopPropagation();
                    setAdding(false);
                    setName("");
                  }
                }}
              />
              <button type="button" className="primary" disabled={name.trim() === ""} onClick={create}>
                {translate("projects.create")}
              </button>
              <button type="button" onClick={() => (setAdding(false), setName(""))}>
                {translate("projects.cancel")}
              </button>
            </div>
          ) : (
            <button type="button" className="project-item" onClick={() => setAdding(true)}>
              <span className="project-check">
                <Plus size={14} aria-hidden="true" />
              </span>
              <span>{translate("projects.new")}</span>
            </button>
          )}
        </div>
      )}
    </div>
  );
}
