// The overlay page: one monitor's frozen screen; the user drags a rectangle, Escape cancels.
// The page stays loaded in its hidden window between selections: the core announces each one
// ("overlay-open"), the page shows its frozen screen and says when that is painted, and only
// then does the window appear on its monitor.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { flushSync } from "react-dom";
import { invoke, listen, shellCall } from "../ipc";
import { setLanguage, translate } from "../shell/i18n";
import { loadSettings } from "../shell/settings";
import { useLanguage } from "../shell/useLanguage";
import { answerRelease, openSession, type OverlaySession } from "./overlayFlow";
import { frozenRatio, normalised, showsSizeLabel, sizeLabel, type CssRect, type Point } from "./overlayGeometry";
import "./capture.css";

interface Shown extends OverlaySession {
  frozen: string;
}

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

// The very element that decoded the frozen screen goes into the page: nothing is parsed or
// decoded again on the way to the first paint.
function frozenImage(url: string): HTMLImageElement {
  const img = new Image();
  img.className = "overlay-frozen";
  img.alt = "";
  img.draggable = false;
  img.src = url;
  return img;
}

async function decodeImage(url: string): Promise<HTMLImageElement> {
  const img = frozenImage(url);
  await img.decode();
  return img;
}

function pictureRatio(box: HTMLElement | null): number {
  const img = box?.querySelector("img");
  return frozenRatio(img?.naturalWidth ?? 0, box?.getBoundingClientRect().width ?? 0, window.devicePixelRatio);
}

// Coordinate mode comes with each selection, not with the page.
export function OverlayPage({ id }: { id: number; coords?: boolean }) {
  useLanguage();
  const [shown, setShown] = useState<Shown | null>(null);
  const [selection, setSelection] = useState<CssRect | null>(null);
  const start = useRef<Point | null>(null);
  const current = useRef<CssRect | null>(null);
  // The session taking input: set while the selection is on screen, cleared once answered.
  const live = useRef<Shown | null>(null);
  const picture = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    loadSettings()
      .then((s) => setLanguage(s.language))
      .catch(() => {});
    let latest = 0;
    // Escape cancels when it is let go: the window then disappears with the key already up, so
    // the view is never left waiting for the release of a key it saw go down.
    let escapeDown = false;
    const open = (s: OverlaySession) => {
      if (s.session <= latest) return;
      latest = s.session;
      void openSession(
        {
          invoke,
          latest: () => latest,
          decode: decodeImage,
          show: (frozen, img, sess) => {
            const next = { ...sess, frozen };
            picture.current?.replaceChildren(img ?? frozenImage(frozen));
            start.current = null;
            current.current = null;
            escapeDown = false;
            live.current = next;
            flushSync(() => {
              setSelection(null);
              setShown(next);
            });
          },
          // The first frame starts painting what show() committed; the second begins once it is done.
          afterPaint: () => nextFrame().then(nextFrame),
          painted: (session) => shellCall("overlay.painted", { session }),
        },
        id,
        s,
      );
    };
    const stop = listen<OverlaySession>("overlay-open", (m) => open(m.payload));
    shellCall<OverlaySession | null>("overlay.ready")
      .then((s) => {
        if (s) open(s);
      })
      .catch(() => {});
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || !live.current) return;
      if (e.type === "keydown") {
        escapeDown = true;
        return;
      }
      if (!escapeDown) return;
      escapeDown = false;
      live.current = null;
      start.current = null;
      invoke("cancel_region").catch(() => {});
    };
    // Once the window is off the screen, the frozen screen is let go (no one sees the page now;
    // the next selection paints before its window appears).
    const onHidden = () => {
      if (document.visibilityState !== "hidden" || live.current) return;
      picture.current?.replaceChildren();
      setShown(null);
      setSelection(null);
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("keyup", onKey);
    document.addEventListener("visibilitychange", onHidden);
    return () => {
      document.removeEventListener("visibilitychange", onHidden);
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("keyup", onKey);
      void stop.then((f) => f());
    };
  }, [id]);

  const down = (e: ReactPointerEvent) => {
    if (e.button !== 0 || !live.current) return;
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
    const session = live.current;
    if (!start.current || !session) return;
    start.current = null;
    live.current = null;
    // What is on screen stays until the core hides the window: no blank frame on the way out.
    void answerRelease(invoke, {
      id,
      coords: session.coords,
      frozen: session.frozen,
      selection: current.current,
      ratio: pictureRatio(picture.current),
      scale: session.scale,
    });
  };

  return (
    <div
      className="overlay"
      data-frozen={shown ? "1" : "0"}
      data-session={shown ? shown.session : 0}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
    >
      <div className="overlay-picture" ref={picture} />
      {shown && !selection && <div className="overlay-dim" />}
      {shown && !selection && <div className="overlay-hint">{translate("overlay.hint")}</div>}
      {shown && selection && (
        <div className="selection" style={{ left: selection.x, top: selection.y, width: selection.w, height: selection.h }}>
          {showsSizeLabel(selection) && <div className="selection-size">{sizeLabel(selection)}</div>}
        </div>
      )}
    </div>
  );
}
