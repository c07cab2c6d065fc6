// The overlay page: one monitor's frozen screen; the user drags a rectangle, Escape cancels.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { invoke } from "../ipc";
import { setLanguage, translate } from "../shell/i18n";
import { loadSettings } from "../shell/settings";
import { useLanguage } from "../shell/useLanguage";
import { answerRelease } from "./overlayFlow";
import { normalised, showsSizeLabel, sizeLabel, type CssRect, type Point } from "./overlayGeometry";
import "./capture.css";

export function OverlayPage({ id, coords }: { id: number; coords: boolean }) {
  useLanguage();
  const [frozen, setFrozen] = useState<string | null>(null);
  const [selection, setSelection] = useState<CssRect | null>(null);
  const start = useRef<Point | null>(null);
  const current = useRef<CssRect | null>(null);
  const frozenRef = useRef<string | null>(null);

  useEffect(() => {
    loadSettings()
      .then((s) => setLanguage(s.language))
      .catch(() => {});
    invoke<string | null>("get_pending_capture", { id: String(id) })
      .then((url) => {
        if (typeof url === "string") {
          frozenRef.current = url;
          setFrozen(url);
        } else {
          invoke("cancel_region").catch(() => {});
        }
      })
      .catch(() => invoke("cancel_region").catch(() => {}));
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") invoke("cancel_region").catch(() => {});
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [id]);

  const down = (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    start.current = { x: e.clientX, y: e.clientY };
    current.current = { x: e.clientX, y: e.clientY, w: 0, h: 0 };
    setSelection(current.current);
  };
  const move = (e: ReactPointerEvent) => {
    if (!start.current) return;
    current.current = normalised(start.current, { x: e.clientX, y: e.clientY });
    setSelection(current.current);
  };
  const up = () => {
    if (!start.current) return;
    start.current = null;
    const sel = current.current;
    void answerRelease(invoke, { id, coords, frozen: frozenRef.current, selection: sel, ratio: window.devicePixelRatio });
  };

  return (
    <div
      className="overlay"
      style={frozen ? { backgroundImage: `url("${frozen}")` } : undefined}
      data-frozen={frozen ? "1" : "0"}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
    >
      {!selection && <div className="overlay-dim" />}
      {!selection && <div className="overlay-hint">{translate("overlay.hint")}</div>}
      {selection && (
        <div className="selection" style={{ left: selection.x, top: selection.y, width: selection.w, height: selection.h }}>
          {showsSizeLabel(selection) && <div className="selection-size">{sizeLabel(selection)}</div>}
        </div>
      )}
    </div>
  );
}
