// The two small roles of the packaged page: the countdown of a delayed capture and the
// region-selection overlay of one monitor. The overlay reads the language setting once.
import { useEffect, useState } from "react";
import { invoke, listen } from "../ipc";
import { setLanguage, translate } from "./i18n";
import { loadSettings } from "./settings";
import { useLanguage } from "./useLanguage";

export function CountdownPage({ seconds }: { seconds: number }) {
  const [left, setLeft] = useState(seconds);
  useEffect(() => {
    let stop: (() => void) | undefined;
    let gone = false;
    listen<number>("countdown-tick", (m) => setLeft(Number(m.payload))).then((s) => {
      if (gone) s();
      else stop = s;
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
  return <div className="countdown">{left}</div>;
}

export function OverlayPage() {
  useLanguage();
  useEffect(() => {
    // A page that cannot read the store keeps the language it started with.
    loadSettings()
      .then((s) => setLanguage(s.language))
      .catch(() => {});
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") invoke("cancel_region").catch(() => {});
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return <div className="overlay">{translate("overlay.hint")}</div>;
}
