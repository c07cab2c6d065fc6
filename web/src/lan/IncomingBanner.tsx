// The banner of images offered by peers, in the main window: it asks about the first queued image;
// accepting adds it to the capture list as a LAN item. The page hears `lan-incoming` and
// `lan-error` while LAN sharing is on.
import { Check, X } from "lucide-react";
import { useEffect } from "react";
import { invoke, listen } from "../ipc";
import { newCaptureId } from "../capture/captureItem";
import { addCapture } from "../capture/captureList";
import { translate } from "../shell/i18n";
import { shellSettings, subscribeShellSettings } from "../shell/settingsLoader";
import { showToast } from "../shell/status";
import { useLanguage } from "../shell/useLanguage";
import { useStore } from "../shell/useStore";
import { IncomingQueue } from "./incoming";
import { bannerText } from "./model";
import "./lan.css";

export const incomingQueue = new IncomingQueue({
  invoke: (cmd, args) => invoke(cmd, args),
  toast: (text, lifeMs) => void showToast(text, lifeMs),
  t: translate,
  addCapture: (dataUrl) => void addCapture(dataUrl, null, null, "lan"),
  newId: () => newCaptureId(),
});

function useLanListeners(enabled: boolean, language: string): void {
  useEffect(() => {
    if (!enabled) return;
    let ended = false;
    const offs: (() => void)[] = [];
    const keep = (p: Promise<() => void>) =>
      void p.then((off) => (ended ? off() : offs.push(off))).catch(() => {});
    keep(listen("lan-incoming", (m) => incomingQueue.offer(m.payload)));
    keep(listen("lan-error", (m) => incomingQueue.failed(m.payload)));
    return () => {
      ended = true;
      for (const off of offs) off();
    };
  }, [enabled, language]);
}

export function IncomingBanner() {
  const language = useLanguage();
  const settings = useStore(subscribeShellSettings, shellSettings);
  useLanListeners(settings?.lanShareEnabled === true, language);
  const { queue } = useStore(incomingQueue.subscribe, incomingQueue.snapshot);
  const item = queue[0];
  if (!item) return null;
  return (
    <div className="lan-banner" role="dialog" aria-live="polite" data-item={item.id}>
      <img className="lan-banner-thumb" src={item.dataUrl} alt="" draggable={false} />
      <div className="lan-banner-text">{bannerText(queue, translate)}</div>
      <div className="lan-banner-actions">
        <button type="button" className="primary lan-accept" onClick={() => incomingQueue.accept(item.id)}>
          <Check size={15} aria-hidden="true" />
          {translate("lan.accept")}
        </button>
        <button type="button" className="lan-reject" onClick={() => incomingQueue.reject(item.id)}>
          <X size={15} aria-hidden="true" />
          {translate("lan.reject")}
        </button>
      </div>
    </div>
  );
}
