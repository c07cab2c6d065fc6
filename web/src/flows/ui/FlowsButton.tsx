// The toolbar's My Flows button and the panel it opens (present while `flowsEnabled` is on). The
// side panel's Manage chip opens the same panel.
import { Zap } from "lucide-react";
import { useCallback, useEffect } from "react";
import { createPortal } from "react-dom";
import { useCaptureList } from "../../capture/CaptureStrip";
import { translate } from "../../shell/i18n";
import { errorMessage, showError } from "../../shell/status";
import { useStore } from "../../shell/useStore";
import { flowsManagerOpen, setFlowsManagerOpen, subscribeFlowsManager } from "../managerState";
import type { FlowDefinition } from "../model";
import { currentFlows, subscribeFlows, updateFlows } from "../store";
import { FlowsManager } from "./FlowsManager";
import "./flows.css";

export function useFlows(): readonly FlowDefinition[] {
  return useStore((l) => subscribeFlows(l), currentFlows);
}

function ManagerHost() {
  const flows = useFlows();
  const list = useCaptureList();
  const active = list.items.find((c) => c.id === list.activeId) ?? null;
  const close = useCallback(() => setFlowsManagerOpen(false), []);
  const change = useCallback((fn: (old: readonly FlowDefinition[]) => FlowDefinition[]) => {
    updateFlows(fn).catch((e) => showError(errorMessage(e)));
  }, []);
  return createPortal(
    <FlowsManager
      onClose={close}
      flows={flows}
      change={change}
      testCapture={active ? { id: active.id, image: active.image, annotations: active.annotations } : null}
    />,
    document.querySelector(".mw-root") ?? document.body,
  );
}

export function FlowsButton() {
  const open = useStore(subscribeFlowsManager, flowsManagerOpen);
  // Switching flows off takes the panel away with the button.
  useEffect(() => () => setFlowsManagerOpen(false), []);
  return (
    <>
      <button type="button" className="mw-icon fl-open" aria-label={translate("app.myFlows")} title={translate("app.myFlowsTitle")} onClick={() => setFlowsManagerOpen(true)}>
        <Zap size={16} aria-hidden="true" />
      </button>
      {open && <ManagerHost />}
    </>
  );
}
