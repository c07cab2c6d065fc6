// Every window loads the same page; the query string picks its role.
export type PageRole =
  | { kind: "main" }
  | { kind: "countdown"; seconds: number }
  | { kind: "overlay"; id: string; coords: boolean };

export function pageRole(search: string): PageRole {
  const q = new URLSearchParams(search);
  if (q.has("countdown")) {
    const n = Number.parseInt(q.get("countdown") ?? "", 10);
    return { kind: "countdown", seconds: Number.isFinite(n) && n > 0 ? n : 0 };
  }
  if (q.get("overlay") === "1") {
    return { kind: "overlay", id: q.get("id") ?? "", coords: q.get("coords") === "1" };
  }
  return { kind: "main" };
}
