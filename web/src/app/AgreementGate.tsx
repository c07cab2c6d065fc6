// The first-run agreement gate: nothing of the main window runs until the current agreement is
// accepted. Accepting stores its version and starts the shell in place; rejecting quits.
import { TriangleAlert } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { invoke } from "../ipc";
import { AGREEMENT_DATE, AGREEMENT_VERSION, agreementText } from "../texts/agreement";
import { translate } from "../shell/i18n";
import { acceptAgreement, isAgreementAccepted } from "../shell/settings";
import { errorMessage } from "../shell/status";
import { useLanguage } from "../shell/useLanguage";

type GateState = "checking" | "shown" | "accepted";

export function AgreementGate({ children }: { children: ReactNode }) {
  const [state, setState] = useState<GateState>("checking");
  useEffect(() => {
    let live = true;
    isAgreementAccepted()
      .catch(() => false) // a store that cannot be opened counts as not accepted
      .then((accepted) => {
        if (live) setState(accepted ? "accepted" : "shown");
      });
    return () => {
      live = false;
    };
  }, []);
  if (state === "checking") return null;
  if (state === "accepted") return <>{children}</>;
  return <AgreementPanel onAccepted={() => setState("accepted")} />;
}

function AgreementPanel({ onAccepted }: { onAccepted: () => void }) {
  const language = useLanguage();
  const [ticked, setTicked] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");

  const accept = async () => {
    setError("");
    setSaving(true);
    try {
      await acceptAgreement();
      onAccepted();
    } catch (e) {
      setError(`${translate("license.acceptFailed")}\n${errorMessage(e)}`);
      setSaving(false);
    }
  };
  const reject = () => {
    invoke("quit_app").catch(() => {});
  };

  return (
    <div className="gate-backdrop">
      <h1 className="gate-product">Corvalinth Screen Capture</h1>
      <div className="gate-panel" role="dialog" aria-modal="true" aria-labelledby="gate-title" data-lang={language}>
        <h2 id="gate-title">{translate("license.dialogTitle")}</h2>
        <p className="gate-intro">
          {translate("license.intro", { version: AGREEMENT_VERSION, date: AGREEMENT_DATE })}
        </p>
        <div className="gate-text" tabIndex={0}>
          {agreementText(language)}
        </div>
        <label className="gate-check">
          <input type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />
          <span>{translate("license.checkboxLabel")}</span>
        </label>
        <div className="gate-error" role="alert">
          <TriangleAlert size={14} aria-hidden="true" /> {error}
        </div>
        <div className="gate-buttons">
          <button type="button" className="gate-reject" onClick={reject}>
            {translate("license.rejectAndQuit")}
          </button>
          <button type="button" className="primary gate-accept" disabled={!ticked || saving} onClick={accept}>
            {saving ? translate("common.saving") : translate("license.accept")}
          </button>
        </div>
      </div>
    </div>
  );
}
