// The About dialog: program and version, the update row, identity and support, the feedback
// mails and the end-user agreement on demand.
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { invoke, shellCall } from "../ipc";
import { closeOnEscape } from "../preferences/closeOnEscape";
import { currentLanguage, translate } from "../shell/i18n";
import { useLanguage } from "../shell/useLanguage";
import { useStore } from "../shell/useStore";
import { AGREEMENT_DATE, AGREEMENT_VERSION, agreementText } from "../texts/agreement";
import { installWithConfirmation } from "../update/policy";
import { useUpdateState } from "../update/useUpdateState";
import { updateStore, type UpdateStore } from "../update/updateStore";
import { downloadPercent, type UpdateState } from "../update/updateState";
import {
  buildFeedbackMail,
  DEVELOPER,
  mailtoLink,
  PRODUCT_NAME,
  SUPPORT_EMAIL,
  SYSTEM_NAME,
  type FeedbackKind,
} from "./feedback";
import { AboutModel, type AppInfo } from "./model";
import "./about.css";

// A mail link needs a mail program; without one the user still gets the address, on the
// clipboard when it can be put there, and is told what happened.
export async function openMail(
  url: string,
  deps: { open: (url: string) => Promise<unknown>; copy: (text: string) => Promise<unknown> } = {
    open: (u) => shellCall("opener.openUrl", { url: u }),
    copy: (text) => invoke("copy_text", { text }),
  },
): Promise<string | null> {
  try {
    await deps.open(url);
    return null;
  } catch {
    try {
      await deps.copy(SUPPORT_EMAIL);
      return translate("about.mailFallbackCopied", { email: SUPPORT_EMAIL });
    } catch {
      return translate("about.mailFallback", { email: SUPPORT_EMAIL });
    }
  }
}

export function checkButtonText(s: UpdateState): string {
  if (s.phase === "downloading") {
    const pct = downloadPercent(s);
    return translate("update.downloading") + (pct === null ? "" : ` ${pct} %`);
  }
  if (s.phase === "installing") return translate("update.installing");
  if (s.checking) return translate("update.checking");
  return translate("update.check");
}

function UpdateRow({ store }: { store: UpdateStore }) {
  const s = useUpdateState(store);
  const offer = s.phase === "available" || (s.phase === "error" && s.version !== "");
  return (
    <div className="about-update">
      {offer ? (
        <button type="button" className="about-update-action" onClick={() => void installWithConfirmation(store)}>
          {translate("update.action")} → {s.version}
        </button>
      ) : (
        <button
          type="button"
          className="about-update-check"
          disabled={s.checking || s.phase === "downloading" || s.phase === "installing"}
          onClick={() => void store.check({ manual: true })}
        >
          {checkButtonText(s)}
        </button>
      )}
      {!s.checking && s.phase === "uptodate" && <span className="about-update-note">{translate("update.uptodate")}</span>}
      {!s.checking && (s.phase === "error" || s.error !== null) && (
        <span className="about-update-error">{translate("update.error")}</span>
      )}
      {s.notes !== "" && (s.phase === "available" || s.phase === "error") && (
        <div className="about-notes">
          <b>{translate("update.notesTitle")}</b>
          <pre>{s.notes}</pre>
        </div>
      )}
    </div>
  );
}

export interface AboutDialogProps {
  open: boolean;
  onClose: () => void;
  store?: UpdateStore;
  appInfo?: AppInfo;
}

export function AboutDialog({ open, onClose, store = updateStore, appInfo }: AboutDialogProps) {
  const language = useLanguage();
  const [model] = useState(() => new AboutModel(appInfo));
  const s = useStore(model.subscribe, model.get);
  const [mailNote, setMailNote] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setMailNote(null);
    void model.open();
    return closeOnEscape(onClose);
  }, [open, model, onClose]);

  if (!open) return null;
  const mail = (kind: FeedbackKind) =>
    void openMail(mailtoLink(SUPPORT_EMAIL, buildFeedbackMail(kind, s.version, SYSTEM_NAME, currentLanguage()))).then(setMailNote);
  return (
    <div className="modal-backdrop about-backdrop" onClick={onClose}>
      <div
        className="about-panel"
        role="dialog"
        aria-modal="true"
        aria-label={translate("about.dialogTitle")}
        onClick={(e) => e.stopPropagation()}
      >
        <header className="about-header">
          <h2>{translate("about.dialogTitle")}</h2>
          <button type="button" className="about-close" aria-label={translate("about.closeAriaLabel")} title={translate("about.closeAriaLabel")} onClick={onClose}>
            <X size={16} aria-hidden="true" />
          </button>
        </header>
        <div className="about-body">
          <p className="about-product">{PRODUCT_NAME}</p>
          <p className="about-version">{translate("about.versionLabel", { version: s.version || "…" })}</p>
          <UpdateRow store={store} />
          <dl className="about-grid">
            <dt>{translate("about.identifierLabel")}</dt>
            <dd>{s.identifier}</dd>
            <dt>{translate("about.developerLabel")}</dt>
            <dd>{DEVELOPER}</dd>
            <dt>{translate("about.contactLabel")}</dt>
            <dd>
              <a
                href={`mailto:${SUPPORT_EMAIL}`}
                onClick={(e) => {
                  e.preventDefault();
                  void openMail(`mailto:${SUPPORT_EMAIL}`).then(setMailNote);
                }}
              >
                {SUPPORT_EMAIL}
              </a>
            </dd>
            <dt>{translate("about.licenseLabel")}</dt>
            <dd>{translate("about.licenseValue", { version: AGREEMENT_VERSION, date: AGREEMENT_DATE })}</dd>
          </dl>
          <div className="about-feedback">
            <button type="button" onClick={() => mail("problem")}>
              {translate("about.reportProblem")}
            </button>
            <button type="button" onClick={() => mail("feature")}>
              {translate("about.requestFeature")}
            </button>
          </div>
          {mailNote && (
            <p className="about-mail-note" role="status">
              {mailNote}
            </p>
          )}
          <button type="button" className="about-license-toggle" onClick={() => model.toggleAgreement()}>
            {translate(s.showAgreement ? "about.hideLicense" : "about.showLicense")}
          </button>
          {s.showAgreement && <div className="about-license">{agreementText(language)}</div>}
        </div>
      </div>
    </div>
  );
}
