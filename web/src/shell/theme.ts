// The colour theme: "system" follows the web view's preferred scheme, "light" and "dark" force
// one. The page shows it through `data-theme` on the root element; the core matches the native
// parts (window frames, menus, the web views' preferred scheme) through `set_native_theme`.
import { invoke } from "../ipc";
import type { TextKey } from "./i18n";

export const THEMES = ["system", "light", "dark"] as const;
export type Theme = (typeof THEMES)[number];

interface ThemeRoot {
  setAttribute(name: string, value: string): void;
  removeAttribute(name: string): void;
}

function pageRoot(): ThemeRoot | null {
  return typeof document === "undefined" ? null : document.documentElement;
}

// Shows the value on the page and passes it to the core unchanged; the answer is not awaited
// and a failure is ignored.
export function applyTheme(value: string, root: ThemeRoot | null = pageRoot()): void {
  if (root) {
    if (value === "system") root.removeAttribute("data-theme");
    else root.setAttribute("data-theme", value);
  }
  invoke("set_native_theme", { theme: value }).catch(() => {});
}

// system → light → dark → system; anything else starts the cycle again.
export function nextTheme(value: string): Theme {
  switch (value) {
    case "system":
      return "light";
    case "light":
      return "dark";
    default:
      return "system";
  }
}

export const THEME_NAME_KEYS: Readonly<Record<Theme, TextKey>> = {
  system: "settings.themeSystem",
  light: "settings.themeLight",
  dark: "settings.themeDark",
};

export function themeNameKey(value: string): TextKey {
  return value === "light" || value === "dark" ? THEME_NAME_KEYS[value] : THEME_NAME_KEYS.system;
}
