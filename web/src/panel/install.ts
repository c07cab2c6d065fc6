// Puts the side panel's services into the main window's shell: the model server's running flag
// that the settings loader reports.
import { setShellServices } from "../shell/services";
import { setOllamaRunning } from "./panelStore";

let installed = false;

export function installSidePanel(): void {
  if (installed) return;
  installed = true;
  setShellServices({ setOllamaRunning });
}
