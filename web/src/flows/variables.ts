// Variables in step texts: "{{" name "}}" with optional spaces inside the braces.
export const TRIGGER_VARS = ["trigger.image_base64", "trigger.timestamp", "trigger.capture_id"] as const;

export function variablePattern(): RegExp {
  return /\{\{\s*([A-Za-z0-9_.-]+)\s*\}\}/g;
}

export function variablesIn(text: string): string[] {
  return [...text.matchAll(variablePattern())].map((m) => m[1]);
}

// Every text inside a value (nested objects and arrays too).
export function textsIn(value: unknown, out: string[] = []): string[] {
  if (typeof value === "string") out.push(value);
  else if (Array.isArray(value)) for (const v of value) textsIn(v, out);
  else if (value && typeof value === "object") for (const v of Object.values(value)) textsIn(v, out);
  return out;
}

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}
