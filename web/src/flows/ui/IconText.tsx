// Dictionary texts of the flows area carry status signs ("⚠ …", "▶ …", "… ✓"). On screen each
// sign is drawn as a bundled vector icon, so no particular font is needed; the text itself stays
// as the dictionary has it.
import { Ban, Check, CircleSlash, Hourglass, Play, TriangleAlert, type LucideIcon } from "lucide-react";

const SIGNS: Record<string, LucideIcon> = {
  "⚠": TriangleAlert,
  "▶": Play,
  "✓": Check,
  "⏳": Hourglass,
  "∅": CircleSlash,
  "⊘": Ban,
};

const SPLIT = /\s*([⚠▶✓⏳∅⊘])\uFE0F?\s*/u;

export function SignIcon({ sign, size = 13 }: { sign: string; size?: number }) {
  const Icon = SIGNS[sign];
  return Icon ? <Icon size={size} className="fl-sign" data-sign={sign} aria-hidden="true" /> : null;
}

export function IconText({ text }: { text: string }) {
  const parts = text.split(SPLIT);
  return (
    <>
      {parts.map((p, i) => (i % 2 === 1 ? <SignIcon key={i} sign={p} /> : p === "" ? null : <span key={i}>{p}</span>))}
    </>
  );
}
