// The send tab's workings: the device name, one activation of the LAN service while the tab is
// shown with sharing on, the peers it hears and the sending of the current capture.
import { useEffect, useRef, useState } from "react";
import { invoke, listen } from "../ipc";
import type { CaptureItem } from "../capture/captureItem";
import { compositeCapture } from "../editor/output";
import { translate } from "../shell/i18n";
import { patchShellSettings } from "../shell/settingsLoader";
import { writeSetting } from "../shell/settings";
import { errorMessage } from "../shell/status";
import {
  commitDeviceName,
  parsePeer,
  PEER_SWEEP_MS,
  sendFileName,
  SENT_SHOWN_MS,
  sweepPeers,
  upsertPeer,
  type LanPeer,
  type SendStatus,
} from "./model";

export interface ActivationDeps {
  invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
  listen: (event: string, handler: (m: { payload: unknown }) => void) => Promise<() => void>;
  now: () => number;
  every: (fn: () => void, ms: number) => () => void;
}

type PeersUpdate = (peers: ReadonlyMap<string, LanPeer>) => ReadonlyMap<string, LanPeer>;

// One run of the service under one device name. Ending it stops listening (also when the listener
// arrives only afterwards), stops the sweep and calls `lan_stop`.
export function startActivation(
  name: string,
  deps: ActivationDeps,
  on: { peers: (update: PeersUpdate | ReadonlyMap<string, LanPeer>) => void; startError: (text: string) => void },
): () => void {
  let ended = false;
  let unlisten: (() => void) | null = null;
  on.peers(new Map());
  on.startError("");
  deps.invoke("lan_start", { name }).catch((e) => {
    if (!ended) on.startError(errorMessage(e));
  });
  deps
    .listen("lan-peer", (m) => {
      if (ended) return;
      const peer = parsePeer(m.payload);
      if (peer) on.peers((peers) => upsertPeer(peers, peer, deps.now()));
    })
    .then((off) => {
      if (ended) off();
      else unlisten = off;
    })
    .catch(() => {});
  const stopSweep = deps.every(() => on.peers((peers) => sweepPeers(peers, deps.now())), PEER_SWEEP_MS);
  return () => {
    if (ended) return;
    ended = true;
    unlisten?.();
    unlisten = null;
    stopSweep();
    deps.invoke("lan_stop").catch(() => {});
  };
}

const realDeps: ActivationDeps = {
  invoke: (cmd, args) => invoke(cmd, args),
  listen: (event, handler) => listen(event, handler),
  now: () => Date.now(),
  every: (fn, ms) => {
    const t = setInterval(fn, ms);
    return () => clearInterval(t);
  },
};

// The application's device-name setter: its copy of the settings, then the store (a failure to
// store is ignored).
function storeDeviceName(name: string): void {
  patchShellSettings({ lanDeviceName: name });
  writeSetting("lanDeviceName", name).catch(() => {});
}

export interface SendTabState {
  deviceName: string;
  deviceNameInput: string;
  setDeviceNameInput: (text: string) => void;
  commitName: () => void;
  peers: ReadonlyMap<string, LanPeer>;
  startError: string;
  sendStatus: ReadonlyMap<string, SendStatus>;
  send: (peer: LanPeer, capture: CaptureItem | null) => void;
}

// Lives in the side panel, so collapsing the panel keeps the service and the peers; the service
// runs while `active` (the send tab is the panel's tab and sharing is on) and a name is known.
export function useSendTab(active: boolean, enabled: boolean, settingName: string | null): SendTabState {
  const [deviceName, setDeviceName] = useState(settingName ?? "");
  const [deviceNameInput, setDeviceNameInput] = useState(settingName ?? "");
  const [peers, setPeers] = useState<ReadonlyMap<string, LanPeer>>(new Map());
  const [startError, setStartError] = useState("");
  const [sendStatus, setSendStatus] = useState<ReadonlyMap<string, SendStatus>>(new Map());
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (settingName === null) return; // settings not loaded yet
    if (settingName !== "") {
      setDeviceName(settingName);
      setDeviceNameInput(settingName);
      return;
    }
    // Only proposed once sharing is on: nothing is written for a feature that is off.
    if (!enabled) return;
    let live = true;
    invoke<string>("lan_default_name")
      .then((proposal) => {
        if (!live || typeof proposal !== "string") return;
        setDeviceName(proposal);
        setDeviceNameInput(proposal);
        storeDeviceName(proposal);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [settingName, enabled]);

  const lanActive = active && enabled && deviceName !== "";
  useEffect(() => {
    if (!lanActive) return;
    return startActivation(deviceName, realDeps, {
      peers: (update) => setPeers((old) => (typeof update === "function" ? update(old) : update)),
      startError: setStartError,
    });
  }, [lanActive, deviceName]);

  const commitName = () => {
    const r = commitDeviceName(deviceNameInput, deviceName);
    setDeviceNameInput(r.field);
    if (r.name !== null) {
      setDeviceName(r.name);
      storeDeviceName(r.name);
    }
  };

  const setStatus = (id: string, status: SendStatus | null) => {
    if (!mounted.current) return;
    setSendStatus((old) => {
      const next = new Map(old);
      if (status === null) next.delete(id);
      else next.set(id, status);
      return next;
    });
  };

  const send = (peer: LanPeer, capture: CaptureItem | null) => {
    if (!capture) return;
    setStatus(peer.id, "sending");
    void (async () => {
      try {
        const dataUrl = await compositeCapture(capture);
        const filename = sendFileName(capture.savedPath, translate("panel.fileNamePrefix"));
        await invoke("lan_send", { name: deviceName, host: peer.host, port: peer.port, filename, dataUrl });
      } catch (e) {
        setStatus(peer.id, { error: errorMessage(e) });
        return;
      }
      setStatus(peer.id, "sent");
      setTimeout(() => {
        if (!mounted.current) return;
        setSendStatus((old) => {
          if (old.get(peer.id) !== "sent") return old;
          const next = new Map(old);
          next.delete(peer.id);
          return next;
        });
      }, SENT_SHOWN_MS);
    })();
  };

  return { deviceName, deviceNameInput, setDeviceNameInput, commitName, peers, startError, sendStatus, send };
}
