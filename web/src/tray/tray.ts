// The tray icon "main-tray": created once per page, its menu replaced and its badge brought up to
// date on every `syncTray` call. Failures are written to the console and the next call retries.
import { listen, shellCall } from "../ipc";
import { translate } from "../shell/i18n";
import { base64ToBytes, bytesToBase64, drawBadge } from "./badge";
import { badgeVersion, IDLE_UPDATE, trayMenu, type TrayHandlerName, type TrayHandlers, type TrayUpdateView } from "./trayMenu";
import { errorMessage } from "../shell/status";

export const TRAY_ID = "main-tray";
export const PRODUCT_NAME = "Corvalinth Screen Capture";
export const MENU_ITEM_EVENT = "shell:menu-item";

// The shell's image: RGBA pixels as base64.
export interface ShellIcon {
  width: number;
  height: number;
  rgba: string;
}

interface TrayState {
  tray: { id: string } | null;
  creating: Promise<{ id: string }> | null;
  // The badge version last applied: undefined until one was, "" for no badge.
  badge: string | undefined;
  handlers: TrayHandlers | null;
  menuListener: Promise<() => void> | null;
}

let state: TrayState = { tray: null, creating: null, badge: undefined, handlers: null, menuListener: null };

async function defaultIcon(): Promise<ShellIcon | null> {
  const icon = await shellCall<ShellIcon | null>("app.defaultWindowIcon");
  return icon && typeof icon.rgba === "string" ? icon : null;
}

// Menu clicks reach the handlers of the latest call.
function listenForClicks(): void {
  if (state.menuListener) return;
  state.menuListener = listen<{ menu?: string; item?: string }>(MENU_ITEM_EVENT, ({ payload }) => {
    if (payload?.menu !== TRAY_ID || !payload.item) return;
    const handler = state.handlers?.[payload.item as TrayHandlerName];
    if (handler) handler();
  });
}

async function obtainTray(menu: unknown): Promise<{ id: string }> {
  if (state.tray) return state.tray;
  if (!state.creating) {
    const creation = (async () => {
      const existing = await shellCall<{ id: string } | null>("tray.getById", { id: TRAY_ID });
      if (existing) return existing;
      const icon = await defaultIcon().catch(() => null);
      return shellCall<{ id: string }>("tray.new", {
        id: TRAY_ID,
        icon,
        tooltip: PRODUCT_NAME,
        menu,
        showMenuOnLeftClick: false,
      });
    })();
    state.creating = creation;
    creation.then(
      (t) => {
        state.tray = t;
      },
      () => {
        // The next call tries again.
        if (state.creating === creation) state.creating = null;
      },
    );
  }
  return state.creating;
}

async function updateBadge(update: TrayUpdateView): Promise<void> {
  const version = badgeVersion(update);
  if (version === state.badge) return;
  const icon = await defaultIcon();
  if (!icon) {
    // Nothing to draw on: there is nothing to apply either.
    state.badge = version;
    return;
  }
  if (version) {
    const pixels = drawBadge(base64ToBytes(icon.rgba), icon.width, icon.height);
    await shellCall("tray.setIcon", {
      id: TRAY_ID,
      icon: { width: icon.width, height: icon.height, rgba: bytesToBase64(pixels) },
    });
    await shellCall("tray.setTooltip", { id: TRAY_ID, tooltip: translate("tray.tooltipUpdate", { version }) });
  } else {
    await shellCall("tray.setIcon", { id: TRAY_ID, icon });
    await shellCall("tray.setTooltip", { id: TRAY_ID, tooltip: PRODUCT_NAME });
  }
  // Recorded only once the icon was really set: a failure is tried again on the next call.
  state.badge = version;
}

// Calls are applied one after another, each building its menu when its turn comes: a menu built
// before a language change must never land after one built for the new language.
let applying: Promise<void> = Promise.resolve();

export function syncTray(
  handlers: TrayHandlers,
  delay: number,
  version: string,
  update: TrayUpdateView = IDLE_UPDATE,
): Promise<void> {
  const run = applying.then(() => applyTray(handlers, delay, version, update));
  applying = run;
  return run;
}

async function applyTray(
  handlers: TrayHandlers,
  delay: number,
  version: string,
  update: TrayUpdateView,
): Promise<void> {
  state.handlers = handlers;
  listenForClicks();
  try {
    const menu = trayMenu(delay, version, update);
    await obtainTray(menu);
    await shellCall("tray.setMenu", { id: TRAY_ID, menu });
    await updateBadge(update);
  } catch (e) {
    console.error("tray:", errorMessage(e));
  }
}

export function resetTrayForTesting(): void {
  state.menuListener?.then((stop) => stop());
  state = { tray: null, creating: null, badge: undefined, handlers: null, menuListener: null };
  applying = Promise.resolve();
}
