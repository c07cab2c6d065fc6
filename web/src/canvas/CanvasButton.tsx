// The main toolbar's Canvas button and the view it opens. Present only while the setting
// `lienzoEnabled` is on; while present it lets the agent's tool show a deck (`canvas_focus`).
import { LayoutDashboard } from "lucide-react";
import { useEffect, useState } from "react";
import { createPortal } from "react-dom";
import { invoke } from "../ipc";
import { translate } from "../shell/i18n";
import { setShellServices } from "../shell/services";
import { setModal } from "../shell/status";
import type { CanvasMode } from "./actions";
import { CanvasView } from "./CanvasView";
import { registerCanvasFocus } from "./lienzo";
import { canvasHasContent } from "./store";

// The quit flow and the updater count the Canvas's work.
setShellServices({ canvasHasContent });

export function CanvasButton() {
  const [open, setOpen] = useState(false);
  const [mode, setMode] = useState<CanvasMode>("image");
  const [pageIndex, setPageIndex] = useState(0);
  const [focusSeq, setFocusSeq] = useState(0);

  useEffect(() => {
    setModal(open, "canvas");
    return () => setModal(false, "canvas");
  }, [open]);

  useEffect(
    () =>
      registerCanvasFocus((index) => {
        void invoke("show_main_window").catch(() => {});
        setMode("carousel");
        setFocusSeq((n) => n + 1);
        if (index !== undefined) setPageIndex(index);
        setOpen(true);
      }),
    [],
  );

  return (
    <>
      <button type="button" className="cv-open" data-canvas="open" title={translate("lienzo.openTitle")} onClick={() => setOpen(true)}>
        <LayoutDashboard size={15} aria-hidden="true" />
        <span className="cv-open-label">{translate("lienzo.title")}</span>
      </button>
      {open &&
        createPortal(
          <CanvasView onClose={() => setOpen(false)} mode={mode} setMode={setMode} pageIndex={pageIndex} setPageIndex={setPageIndex} focusSeq={focusSeq} />,
          document.querySelector(".mw-root") ?? document.body,
        )}
    </>
  );
}
