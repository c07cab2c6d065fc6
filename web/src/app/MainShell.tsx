// The main window once the agreement is accepted: starts the shell's pieces in order and shows
// the main window's layout and the screens it hosts.
import { useEffect } from "react";
import { MainWindow } from "../mainwindow/MainWindow";
import { MainScreens } from "../preferences/MainScreens";
import { startMainShell } from "./startup";

export function MainShell() {
  useEffect(() => startMainShell(), []);
  return (
    <>
      <MainWindow />
      <MainScreens />
    </>
  );
}
