// Model sizes as the model list shows them; the decimal point is a point in every language.
export function formatModelSize(bytes: number | null | undefined): string {
  if (!bytes) return "";
  const g = bytes / 1024 ** 3;
  if (g >= 1) return `${g.toFixed(1)} GB`;
  return `${Math.round(bytes / 1024 ** 2)} MB`;
}
