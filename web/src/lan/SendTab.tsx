// The side panel's send tab: this device's name, the devices heard on the local network and a
// button per device that sends the current capture (with its marks drawn in).
import { AlertTriangle, Radar, Send } from "lucide-react";
import type { CaptureItem } from "../capture/captureItem";
import { translate } from "../shell/i18n";
import type { SendTabState } from "./sendTab";
import "./lan.css";

function buttonLabel(status: ReturnType<SendTabState["sendStatus"]["get"]>): string {
  if (status === "sending") return translate("lan.sending");
  if (status === "sent") return translate("lan.sent");
  return translate("lan.send");
}

export function SendTab({ lan, capture }: { lan: SendTabState; capture: CaptureItem | null }) {
  const peers = [...lan.peers.values()];
  let body: React.ReactNode;
  if (lan.startError !== "") {
    body = (
      <div className="lan-start-error" role="alert">
        <AlertTriangle size={14} aria-hidden="true" />
        <span>
          {translate("lan.startFailed")}
          <br />
          {lan.startError}
        </span>
      </div>
    );
  } else if (peers.length === 0) {
    body = (
      <div className="lan-scanning">
        <p>
          <Radar size={14} aria-hidden="true" />
          {translate("lan.scanning")}
        </p>
        <p className="sp-hint">{translate("lan.noPeers")}</p>
      </div>
    );
  } else {
    body = (
      <>
        <ul className="lan-peers">
          {peers.map((p) => {
            const status = lan.sendStatus.get(p.id);
            const error = typeof status === "object" ? status.error : null;
            return (
              <li key={p.id} className="lan-peer" data-peer={p.id} data-host={p.host}>
                <div className="lan-peer-row">
                  <div className="lan-peer-id">
                    <span className="lan-peer-name">{p.name}</span>
                    <span className="lan-peer-host">{p.host}</span>
                  </div>
                  <button
                    type="button"
                    className="lan-send"
                    disabled={status === "sending" || !capture}
                    title={capture ? undefined : translate("lan.noCapture")}
                    onClick={() => lan.send(p, capture)}
                  >
                    <Send size={14} aria-hidden="true" />
                    {buttonLabel(status)}
                  </button>
                </div>
                {error !== null && (
                  <div className="lan-send-error" role="alert">
                    {error}
                  </div>
                )}
              </li>
            );
          })}
        </ul>
        {!capture && <p className="sp-hint lan-no-capture">{translate("lan.noCapture")}</p>}
      </>
    );
  }
  return (
    <div className="sp-tab-body lan-tab">
      <p className="sp-hint">{translate("lan.hint")}</p>
      <label className="lan-name">
        <span>{translate("lan.deviceNameLabel")}</span>
        <input
          type="text"
          value={lan.deviceNameInput}
          onChange={(e) => lan.setDeviceNameInput(e.target.value)}
          onBlur={() => lan.commitName()}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
          }}
        />
      </label>
      <h3 className="lan-peers-title">{translate("lan.peersTitle")}</h3>
      {body}
    </div>
  );
}
