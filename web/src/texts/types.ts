// One dictionary entry: the Spanish (River Plate, voseo) and the English text of a key.
export interface TextEntry {
  readonly es: string;
  readonly en: string;
}

// One area's table: full dotted keys ("app.captureScreen") to their two texts.
export type TextTable = Readonly<Record<string, TextEntry>>;

export type Language = "es" | "en";
