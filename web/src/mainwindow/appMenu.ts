// The native menus of the main window: the menu button's menu and the right-click menu of an
// offered image. Each is a shell pop-up; opening one closes the one opened before it.
import { listen, shellCall } from "../ipc";
import { translate } from "../shell/i18n";
import type { FileCommandId } from "../input/keys";
import type { MenuEntry } from "../tray/trayMenu";
import { errorMessage } from "../shell/status";

export const APP_MENU_ID = "app-menu";
export const OFFER_MENU_ID = "offer-menu";

export interface AppMenuState {
  canSave: boolean;
  pending: number;
  autoSave: boolean;
}

export interface AppMenuHandlers {
  run(id: FileCommandId): void;
  checkUpdates(): void;
  quit(): void;
}

export interface OfferMenuHandlers {
  reopen(): void;
  reveal(): void;
  forget(): void;
}

const sep: MenuEntry = { kind: "separator" };

export function appMenuEntries(s: AppMenuState): MenuEntry[] {
  return [
    { kind: "item", id: "open", text: translate("menu.open"), accelerator: "CommandOrControl+O" },
    sep,
    { kind: "item", id: "save", text: translate("menu.save"), enabled: s.canSave, accelerator: "CommandOrControl+S" },
    { kind: "item", id: "save-name", text: translate("menu.saveName"), enabled: s.canSave, accelerator: "CommandOrControl+Shift+S" },
    { kind: "item", id: "save-as", text: translate("menu.saveAs"), enabled: s.canSave, accelerator: "CommandOrControl+Alt+Shift+S" },
    {
      kind: "item",
      id: "save-all",
      text: s.pending > 0 ? translate("filmstrip.saveAllN", { n: s.pending }) : translate("filmstrip.saveAll"),
      enabled: s.pending > 0,
      accelerator: "CommandOrControl+Alt+S",
    },
    sep,
    { kind: "check", id: "autosave", text: translate("menu.autoSave"), checked: s.autoSave },
    sep,
    { kind: "item", id: "preferences", text: translate("menu.preferences"), accelerator: "CommandOrControl+," },
    { kind: "item", id: "checkUpdates", text: translate("menu.checkUpdates") },
    { kind: "item", id: "about", text: translate("menu.about") },
    sep,
    { kind: "item", id: "quit", text: translate("menu.quit") },
  ];
}

export function offerMenuEntries(busy: boolean): MenuEntry[] {
  return [
    { kind: "item", id: "reopen", text: translate("app.sessionMenuReopen"), enabled: !busy },
    { kind: "item", id: "reveal", text: translate("app.sessionMenuRevealWin") },
    sep,
    { kind: "item", id: "forget", text: translate("app.sessionForget") },
  ];
}

// The handlers of the menu opened last of each kind; the clicks arrive as events.
const current = new Map<string, (item: string) => void>();
let listening: Promise<() => void> | null = null;

function listenForClicks(): void {
  if (listening) return;
  listening = listen<{ menu?: string; item?: string }>("shell:menu-item", ({ payload }) => {
    const h = payload?.menu ? current.get(payload.menu) : undefined;
    if (h && payload?.item) h(payload.item);
  });
}

export interface Anchor {
  left: number;
  bottom: number;
}

export async function openAppMenu(anchor: Anchor, state: AppMenuState, handlers: AppMenuHandlers): Promise<void> {
  listenForClicks();
  current.set(APP_MENU_ID, (item) => {
    if (item === "checkUpdates") handlers.checkUpdates();
    else if (item === "quit") handlers.quit();
    else handlers.run(item as FileCommandId); // past the throttle
  });
  try {
    // At the anchor's bottom-left corner, 2 logical pixels below it.
    await shellCall("menu.popup", {
      id: APP_MENU_ID,
      menu: appMenuEntries(state),
      position: { x: anchor.left, y: anchor.bottom + 2 },
    });
  } catch (e) {
    console.error("menu:", errorMessage(e));
  }
}

export async function openOfferMenu(handlers: OfferMenuHandlers, state: { busy: boolean }): Promise<void> {
  listenForClicks();
  current.set(OFFER_MENU_ID, (item) => {
    if (item === "reopen") handlers.reopen();
    else if (item === "reveal") handlers.reveal();
    else if (item === "forget") handlers.forget();
  });
  await shellCall("menu.popup", { id: OFFER_MENU_ID, menu: offerMenuEntries(state.busy), position: null }).catch(() => {});
}
