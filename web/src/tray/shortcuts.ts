// The three global shortcuts, registered once when the main window's shell starts. They are
// system-wide: they act while the window is hidden or another program is in front.
import { listen, shellCall } from "../ipc";
import type { ShellActionName } from "../shell/actions";
import { keyLabels, translate } from "../shell/i18n";
import { errorMessage } from "../shell/status";

export const SHORTCUT_EVENT = "shell:shortcut";

export interface GlobalShortcut {
  shortcut: string; // as the shell reads it
  digit: string;
  action: ShellActionName;
}

export const GLOBAL_SHORTCUTS: readonly GlobalShortcut[] = [
  { shortcut: "CommandOrControl+Shift+2", digit: "2", action: "screenDelayed" },
  { shortcut: "CommandOrControl+Shift+7", digit: "7", action: "regionDelayed" },
  { shortcut: "CommandOrControl+Shift+8", digit: "8", action: "copyText" },
];

// "Ctrl+Shift+7"
export function shortcutLabel(s: GlobalShortcut): string {
  return `${keyLabels.mod}${keyLabels.shift}${s.digit}`;
}

export interface ShortcutDeps {
  run(action: ShellActionName): void;
  gone(): boolean; // the shell went away
  showStatus(text: string): void;
  showError(text: string): void;
}

// Presses reach the current table of shell actions; releases do nothing.
export function listenForShortcuts(run: (action: ShellActionName) => void): Promise<() => void> {
  return listen<{ shortcut?: string; state?: string }>(SHORTCUT_EVENT, ({ payload }) => {
    if (payload?.state !== "Pressed") return;
    const hit = GLOBAL_SHORTCUTS.find((s) => s.shortcut === payload.shortcut);
    if (hit) run(hit.action);
  });
}

export async function registerGlobalShortcuts(deps: ShortcutDeps): Promise<void> {
  try {
    await shellCall("shortcut.unregisterAll");
  } catch (e) {
    if (!deps.gone()) deps.showError(translate("app.errorShortcuts", { error: errorMessage(e) }));
    return;
  }
  if (deps.gone()) return;
  const failed: string[] = [];
  for (const s of GLOBAL_SHORTCUTS) {
    try {
      await shellCall("shortcut.register", { shortcut: s.shortcut });
    } catch {
      // Another program holds it: it stays unavailable until the next start, the others work.
      failed.push(shortcutLabel(s));
    }
  }
  if (deps.gone()) return;
  if (failed.length > 0) deps.showError(translate("app.errorShortcuts", { error: failed.join(", ") }));
  else deps.showStatus(translate("app.statusShortcutsReady"));
}
