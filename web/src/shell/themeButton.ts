// The main window's theme button: steps system → light → dark → system, shows the new theme at
// once and stores it; a failed store shows its text as the error and keeps the theme on screen.
import { translate } from "./i18n";
import { writeSetting } from "./settings";
import { patchShellSettings } from "./settingsLoader";
import { errorMessage, showError } from "./status";
import { applyTheme, nextTheme, themeNameKey, type Theme } from "./theme";

export async function stepTheme(current: string): Promise<Theme> {
  const next = nextTheme(current);
  applyTheme(next);
  // The mirror follows what the page shows, so the next settings load is compared with it.
  patchShellSettings({ theme: next });
  try {
    await writeSetting("theme", next);
  } catch (e) {
    showError(errorMessage(e));
  }
  return next;
}

export function themeButtonTitle(current: string): string {
  return translate("app.themeToggleTitle", {
    current: translate(themeNameKey(current)),
    next: translate(themeNameKey(nextTheme(current))),
  });
}
