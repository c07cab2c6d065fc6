// File names and paths of Canvas exports: the names the save dialog proposes, the agent's
// timestamped carousel name, and the check of a PDF path an agent gives.

export function boardFileName(w: number, h: number): string {
  return `lienzo-${w}x${h}.png`;
}

export function carouselDialogName(sizeKey: string): string {
  return `carrusel-${sizeKey.replaceAll(":", "x")}.pdf`;
}

const two = (n: number) => String(n).padStart(2, "0");

// "carrusel-4x5-20260302-090503.pdf" joined to the folder with the folder's own separator.
export function carouselFileName(sizeKey: string, time: Date, folder?: string): string {
  const stamp = `${time.getFullYear()}${two(time.getMonth() + 1)}${two(time.getDate())}-${two(time.getHours())}${two(time.getMinutes())}${two(time.getSeconds())}`;
  const name = `carrusel-${sizeKey.replace(":", "x")}-${stamp}.pdf`;
  if (folder === undefined) return name;
  const sep = folder.includes("\\") && !folder.includes("/") ? "\\" : "/";
  return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

// On this system only a leading "/" makes a path absolute: "C:\x.pdf" is a relative file name
// here and is refused like any other.
export function checkPdfPath(path: string): string | null {
  if (/^[\\/]{2}/.test(path)) return `\`path\` must be a local path, not a network or device path (got ${path}).`;
  if (!path.toLowerCase().endsWith(".pdf")) return `\`path\` must end in .pdf (got ${path}).`;
  if (!path.startsWith("/")) return `\`path\` must be absolute (got ${path}). Omit it to use the app's save folder.`;
  return null;
}

// Decoded size of a Base64 text.
export function base64Bytes(b64: string): number {
  const pad = b64.endsWith("==") ? 2 : b64.endsWith("=") ? 1 : 0;
  return Math.max(0, Math.floor((b64.length * 3) / 4) - pad);
}

// The file name part of a path (either separator).
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}
