import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { installEventHook, invoke, listen } from "./ipc";
import { pageRole } from "./role";
import "./style.css";

function MainPage() {
  return (
    <main className="main-page">
      <h1>Corvalinth Screen Capture</h1>
    </main>
  );
}

function CountdownPage({ seconds }: { seconds: number }) {
  const [left, setLeft] = useState(seconds);
  useEffect(() => {
    let stop: (() => void) | undefined;
    let gone = false;
    listen<number>("countdown-tick", (m) => setLeft(Number(m.payload))).then((s) => {
      if (gone) s();
      else stop = s;
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
  return <div className="countdown">{left}</div>;
}

function OverlayPage() {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") invoke("cancel_region").catch(() => {});
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return <div className="overlay">Arrastrá para seleccionar una región · Esc para cancelar</div>;
}

function Root() {
  const role = pageRole(window.location.search);
  switch (role.kind) {
    case "countdown":
      return <CountdownPage seconds={role.seconds} />;
    case "overlay":
      return <OverlayPage />;
    default:
      return <MainPage />;
  }
}

installEventHook();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
