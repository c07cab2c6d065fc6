// Small formatting rules of the Info tab.
// "#rrggbb" as "rgb(r, g, b)"; null for anything else.
export function rgbText(hex: string): string | null {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  return m ? `rgb(${m.slice(1).map((h) => parseInt(h, 16)).join(", ")})` : null;
}

// Folders compared as the file manager shows them: without trailing separators, any case.
export function sameFolder(a: string, b: string): boolean {
  const norm = (p: string) => p.replace(/[\\/]+$/, "").toLowerCase();
  return norm(a) === norm(b);
}
