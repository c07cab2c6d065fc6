// Views that show texts render again when the page's language changes.
import { currentLanguage, subscribeLanguage, type Language } from "./i18n";
import { useStore } from "./useStore";

export function useLanguage(): Language {
  return useStore(subscribeLanguage, currentLanguage);
}
