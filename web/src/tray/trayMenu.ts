// The tray menu's contents: built anew from the capture delay, the version text, the update
// state and the current language every time one of them changes.
import { translate } from "../shell/i18n";
import type { UpdateSummary } from "../update/updateState";

// The actions the shell hands the tray (each one a shell action).
export type TrayHandlerName =
  | "showApp"
  | "captureScreen"
  | "captureRegion"
  | "copyText"
  | "captureScreenDelayed"
  | "captureRegionDelayed"
  | "checkUpdates"
  | "openAbout"
  | "openSettings"
  | "quit";

export type TrayHandlers = Readonly<Record<TrayHandlerName, () => void>>;

// A native menu entry as the shell's menu facilities read it. An entry's id names what it runs.
export interface MenuItemEntry {
  kind: "item" | "check";
  id: string;
  text: string;
  enabled?: boolean;
  checked?: boolean;
  accelerator?: string;
}
export type MenuEntry = { kind: "separator" } | MenuItemEntry;

export interface TrayUpdateView {
  state: UpdateSummary;
  version: string;
}

export const IDLE_UPDATE: TrayUpdateView = { state: "idle", version: "" };

const separator: MenuEntry = { kind: "separator" };

function item(id: TrayHandlerName, text: string, extra: Partial<MenuItemEntry> = {}): MenuEntry {
  return { kind: "item", id, text, ...extra };
}

export function updateEntry(update: TrayUpdateView): MenuEntry {
  switch (update.state) {
    case "installing":
      return item("checkUpdates", translate("tray.updateInstalling"), { enabled: false });
    case "checking":
      return item("checkUpdates", translate("tray.updateChecking"), { enabled: false });
    case "available":
      if (update.version) return item("checkUpdates", translate("tray.updateTo", { version: update.version }));
      return item("checkUpdates", translate("tray.updateCheck"));
    default:
      return item("checkUpdates", translate("tray.updateCheck"));
  }
}

export function trayMenu(delay: number, version: string, update: TrayUpdateView = IDLE_UPDATE): MenuEntry[] {
  const entries: MenuEntry[] = [
    // An indicator's menu opens on every click, so showing the window is the first entry.
    item("showApp", translate("tray.showWindow")),
    separator,
    item("captureScreen", translate("tray.captureScreen"), { accelerator: "CommandOrControl+Shift+2" }),
    item("captureRegion", translate("tray.captureRegion"), { accelerator: "CommandOrControl+Shift+7" }),
    item("copyText", translate("tray.copyText"), { accelerator: "CommandOrControl+Shift+8" }),
  ];
  if (delay > 0) {
    entries.push(
      separator,
      item("captureScreenDelayed", translate("tray.captureScreenDelayed", { delay })),
      item("captureRegionDelayed", translate("tray.captureRegionDelayed", { delay })),
    );
  }
  entries.push(
    separator,
    updateEntry(update),
    item("openAbout", translate("tray.about")),
    item("openSettings", translate("tray.preferences")),
    separator,
    item("quit", version ? translate("tray.quitVersion", { version }) : translate("tray.quit")),
  );
  return entries;
}

// The version the badge shows: the update's when one is available, else none ("").
export function badgeVersion(update: TrayUpdateView): string {
  return update.state === "available" ? update.version : "";
}
