// Views that show texts render again when the page's language changes.
import { useSyncExternalStore } from "react";
import { currentLanguage, subscribeLanguage, type Language } from "./i18n";

export function useLanguage(): Language {
  return useSyncExternalStore(subscribeLanguage, currentLanguage, currentLanguage);
}
