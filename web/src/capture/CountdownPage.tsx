// The countdown window's page: the seconds left, from the query, then from each tick.
import { useEffect, useState } from "react";
import { listen } from "../ipc";
import "./capture.css";

export function CountdownPage({ seconds }: { seconds: number }) {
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
  return (
    <div className="countdown-root">
      <div className="countdown-num">{left}</div>
    </div>
  );
}
