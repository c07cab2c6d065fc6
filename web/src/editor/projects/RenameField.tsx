// The file-name field of a saved capture: shows the file name; the pencil (or "save and name")
// opens the stem for editing, the extension stays beside it. Enter or leaving commits, Escape
// cancels; reserved names keep the field open with the error.
import { Pencil } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { translate } from "../../shell/i18n";
import { useStore } from "../../shell/useStore";
import { commitName, editedName } from "./fileName";
import { editRequest, subscribeEditRequest, takeNameEdit } from "./editRequest";
import "./projects.css";

export interface RenameFieldProps {
  path: string;
  onRename(from: string, to: string): void;
  variant: "status" | "info";
  // Start editing at once (and again whenever it turns true).
  editNow?: boolean;
  onEditEnd?(): void;
}

export function RenameField({ path, onRename, variant, editNow, onEditEnd }: RenameFieldProps) {
  const parts = editedName(path);
  const name = parts.stem + parts.ext;
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(parts.stem);
  const [error, setError] = useState("");
  const done = useRef(false);
  const request = useStore(subscribeEditRequest, editRequest);

  const start = () => {
    setText(editedName(path).stem);
    setError("");
    done.current = false;
    setEditing(true);
  };
  useEffect(() => {
    if (editNow) start();
  }, [editNow]);
  // "Save and name" of this file.
  useEffect(() => {
    if (takeNameEdit(path)) start();
  }, [request, path]);

  const end = () => {
    setEditing(false);
    onEditEnd?.();
  };
  const commit = () => {
    if (done.current) return;
    const c = commitName(path, text);
    if (c.kind === "reserved") {
      setError(translate("panel.renameReserved", { name: c.name }));
      return;
    }
    done.current = true;
    end();
    if (c.kind === "rename") onRename(path, c.to);
  };

  if (!editing) {
    return (
      <span className={`rename-field rename-${variant}`}>
        <span className="rename-name" title={name}>
          {name}
        </span>
        <button type="button" className="rename-edit" aria-label={translate("panel.renameTitle")} title={translate("panel.renameTitle")} onClick={start}>
          <Pencil size={12} aria-hidden="true" />
        </button>
      </span>
    );
  }
  return (
    <span className={`rename-field rename-${variant} editing`}>
      <input
        autoFocus
        spellCheck={false}
        value={text}
        aria-invalid={error !== ""}
        title={error || undefined}
        onChange={(e) => {
          setText(e.target.value);
          setError("");
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") commit();
          else if (e.key === "Escape") {
            e.stopPropagation();
            done.current = true;
            end();
          }
        }}
        onBlur={commit}
      />
      <span className="rename-ext">{parts.ext}</span>
      {error && (
        <span className="rename-error" role="alert">
          {error}
        </span>
      )}
    </span>
  );
}
