import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installEventHook } from "./ipc";
import { pageRole } from "./role";
import { AgreementGate } from "./shell/AgreementGate";
import { MainShell } from "./shell/MainShell";
import { startPage } from "./shell/pageStart";
import { CountdownPage, OverlayPage } from "./shell/RolePages";
import "./shell/theme.css";
import "./style.css";
import "./shell/shell.css";

function Root() {
  const role = pageRole(window.location.search);
  switch (role.kind) {
    case "countdown":
      return <CountdownPage seconds={role.seconds} />;
    case "overlay":
      return <OverlayPage />;
    default:
      return (
        <AgreementGate>
          <MainShell />
        </AgreementGate>
      );
  }
}

startPage();
installEventHook();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
