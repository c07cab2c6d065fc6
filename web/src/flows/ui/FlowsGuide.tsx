// The flows guide dialog: the Markdown guide of the current language. Links to the web open in
// the browser; links to "#anchor" scroll to the heading with that slug.
import { X } from "lucide-react";
import { useEffect, useRef, type MouseEvent } from "react";
import { shellCall } from "../../ipc";
import { closeOnEscape } from "../../preferences/closeOnEscape";
import { currentLanguage, translate } from "../../shell/i18n";
import { guideHtml, headingSlug } from "../guide";

export function FlowsGuide({ onClose }: { onClose: () => void }) {
  const body = useRef<HTMLDivElement>(null);
  useEffect(() => closeOnEscape(onClose), [onClose]);
  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const a = (e.target as HTMLElement).closest("a");
    if (!a) return;
    const href = a.getAttribute("href") ?? "";
    e.preventDefault();
    if (href.startsWith("http")) {
      void shellCall("opener.openUrl", { url: href }).catch(() => {});
      return;
    }
    if (!href.startsWith("#")) return;
    const anchor = decodeURIComponent(href.slice(1));
    const heading = [...(body.current?.querySelectorAll("h1, h2, h3, h4") ?? [])].find((h) => headingSlug(h.textContent ?? "") === anchor);
    heading?.scrollIntoView({ behavior: "smooth", block: "start" });
  };
  return (
    <div className="modal-backdrop fl-guide-backdrop" onClick={(e) => (e.stopPropagation(), onClose())}>
      <div className="fl-dialog fl-guide" role="dialog" aria-modal="true" aria-label={translate("flows.helpTitle")} onClick={(e) => e.stopPropagation()}>
        <div className="fl-head">
          <h2>{translate("flows.helpTitle")}</h2>
          <button type="button" className="fe-icon" aria-label={translate("common.close")} title={translate("common.close")} onClick={onClose}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
        <div ref={body} className="fl-guide-body" onClick={onClick} dangerouslySetInnerHTML={{ __html: guideHtml(currentLanguage()) }} />
      </div>
    </div>
  );
}
