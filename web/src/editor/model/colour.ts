// Text colour over a filled label: black on light fills, white on dark ones.
export function labelTextColour(colour: string): string {
  const m = /^#?([0-9a-fA-F]{6})$/.exec(colour);
  if (!m) return "#ffffff";
  const v = parseInt(m[1], 16);
  const luma = (0.299 * ((v >> 16) & 255) + 0.587 * ((v >> 8) & 255) + 0.114 * (v & 255)) / 255;
  return luma > 0.6 ? "#000000" : "#ffffff";
}

// "#" and six lower-case hexadecimal digits, the only colour form the tools produce.
export function isHexColour(value: unknown): value is string {
  return typeof value === "string" && /^#[0-9a-fA-F]{6}$/.test(value);
}
