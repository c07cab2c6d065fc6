// The main page's two screens, Preferences and About, created once and kept for the life of the
// page. They register their open and close actions with the shell; closing Preferences runs the
// shell's settings loader, which applies every setting the screen wrote.
import { useCallback, useEffect, useRef, useState } from "react";
import { AboutDialog } from "../about/AboutDialog";
import { setShellServices } from "../shell/services";
import { runSettingsLoader } from "../shell/settingsLoader";
import { setModal } from "../shell/status";
import { PreferencesScreen } from "./PreferencesScreen";

export function MainScreens() {
  const [prefsOpen, setPrefsOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);

  useEffect(() => {
    setShellServices({
      openPreferences: () => setPrefsOpen(true),
      closePreferences: () => setPrefsOpen(false),
      openAbout: () => setAboutOpen(true),
      closeAbout: () => setAboutOpen(false),
    });
  }, []);

  // The page's modal flag follows these screens' own changes only (not their first render).
  const shown = prefsOpen || aboutOpen;
  const lastShown = useRef(shown);
  useEffect(() => {
    if (lastShown.current === shown) return;
    lastShown.current = shown;
    setModal(shown, "preferencesAbout");
  }, [shown]);

  const closePreferences = useCallback(() => {
    setPrefsOpen(false);
    void runSettingsLoader();
  }, []);
  const closeAbout = useCallback(() => setAboutOpen(false), []);

  return (
    <>
      <PreferencesScreen open={prefsOpen} onClose={closePreferences} />
      <AboutDialog open={aboutOpen} onClose={closeAbout} />
    </>
  );
}
