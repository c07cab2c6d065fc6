// The pixel size written in a PNG data URL's header, read without decoding the image.
const PREFIX = "data:image/png;base64,";

export function pngDataUrlSize(dataUrl: string): { width: number; height: number } | null {
  if (!dataUrl.startsWith(PREFIX) || dataUrl.length < PREFIX.length + 32) return null;
  let bytes: string;
  try {
    bytes = atob(dataUrl.slice(PREFIX.length, PREFIX.length + 32));
  } catch {
    return null;
  }
  if (bytes.slice(12, 16) !== "IHDR") return null;
  const u32 = (i: number) =>
    ((bytes.charCodeAt(i) << 24) | (bytes.charCodeAt(i + 1) << 16) | (bytes.charCodeAt(i + 2) << 8) | bytes.charCodeAt(i + 3)) >>> 0;
  return { width: u32(16), height: u32(20) };
}
