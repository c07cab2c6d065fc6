// The one table of shell actions. The tray menu, the global shortcuts and the core's menu and
// dock events all reach the page through it, and it always answers the current behaviour.
import { invoke } from "../ipc";
import { requestQuit } from "./quit";
import { shellServices } from "./services";

export type ShellActionName =
  | "screen"
  | "region"
  | "screenDelayed"
  | "regionDelayed"
  | "copyText"
  | "show"
  | "quit"
  | "checkUpdates"
  | "about"
  | "settings";

export type ShellActions = Readonly<Record<ShellActionName, () => void>>;

function showWindow(): void {
  invoke("show_main_window").catch(() => {});
}

export function buildShellActions(): ShellActions {
  const svc = shellServices();
  return {
    screen: () => svc.captureScreen(false),
    region: () => svc.captureRegion(false),
    screenDelayed: () => svc.captureScreen(true),
    regionDelayed: () => svc.captureRegion(true),
    copyText: () => svc.copyTextOfRegion(),
    show: showWindow,
    quit: () => {
      void requestQuit();
    },
    checkUpdates: () => svc.checkForUpdates(),
    about: () => {
      showWindow();
      svc.closePreferences();
      svc.openAbout();
    },
    settings: () => {
      showWindow();
      svc.closeAbout();
      svc.openPreferences();
    },
  };
}

const actionNames: readonly ShellActionName[] = [
  "screen",
  "region",
  "screenDelayed",
  "regionDelayed",
  "copyText",
  "show",
  "quit",
  "checkUpdates",
  "about",
  "settings",
];

// Callers that hold on to the table (listeners set once at start) reach the behaviour of the
// moment they call, so a later change of the services is seen at once.
export const shellActions: ShellActions = Object.freeze(
  Object.fromEntries(actionNames.map((name) => [name, () => buildShellActions()[name]()])) as Record<
    ShellActionName,
    () => void
  >,
);
