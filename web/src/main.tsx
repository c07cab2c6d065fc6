import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installAgent } from "./agent/install";
import { CountdownPage } from "./capture/CountdownPage";
import { installCaptureFeatures } from "./capture/install";
import { installSaving } from "./editor/saving/install";
import { installHistory } from "./history/install";
import { OverlayPage } from "./capture/OverlayPage";
import { overlayIdOf } from "./capture/overlayGeometry";
import { installEditorOutput } from "./editor/install";
import { installFlows } from "./flows/install";
import { installInput } from "./input/install";
import { installSidePanel } from "./panel/install";
import { installEventHook } from "./ipc";
import { installRecovery } from "./recovery/install";
import { pageRole } from "./role";
import { AgreementGate } from "./app/AgreementGate";
import { MainShell } from "./app/MainShell";
import { startPage } from "./app/pageStart";
import { installTray } from "./tray/install";
import "./shell/theme.css";
import "./style.css";
import "./shell/shell.css";

function Root() {
  const role = pageRole(window.location.search);
  switch (role.kind) {
    case "countdown":
      return <CountdownPage seconds={role.seconds} />;
    case "overlay":
      return <OverlayPage id={overlayIdOf(role.id)} coords={role.coords} />;
    default:
      return (
        <AgreementGate>
          <MainShell />
        </AgreementGate>
      );
  }
}

startPage();
if (pageRole(window.location.search).kind === "main") {
  installCaptureFeatures();
  installSaving();
  installHistory();
  installFlows();
  installRecovery();
  installInput();
  installEditorOutput();
  installTray();
  installSidePanel();
  installAgent();
}
installEventHook();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
