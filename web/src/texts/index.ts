// The text dictionary: one table per area, merged into one lookup when the module loads.
// Every key stands in exactly one table; a key found twice is a build mistake and stops the
// merge instead of letting one text silently override another.
import { aboutTexts } from "./about";
import { appTexts } from "./app";
import { canvasTexts } from "./canvas";
import { commonTexts } from "./common";
import { filmstripTexts } from "./filmstrip";
import { flowEditorTexts } from "./flowEditor";
import { flowEngineTexts } from "./flowEngine";
import { flowRecipesTexts } from "./flowRecipes";
import { flowRunsTexts } from "./flowRuns";
import { flowStepsTexts } from "./flowSteps";
import { flowsTexts } from "./flows";
import { historyTexts } from "./history";
import { lanTexts } from "./lan";
import { licenseTexts } from "./license";
import { lienzoTexts } from "./lienzo";
import { menuTexts } from "./menu";
import { ocrTexts } from "./ocr";
import { overlayTexts } from "./overlay";
import { panelTexts } from "./panel";
import { projectsTexts } from "./projects";
import { settingsTexts } from "./settings";
import { shortcutsTexts } from "./shortcuts";
import { toolboxTexts } from "./toolbox";
import { trayTexts } from "./tray";
import { updateTexts } from "./update";
import type { TextEntry, TextTable } from "./types";

export type { Language, TextEntry, TextTable } from "./types";

// The tables by area, in the dictionary's order; the area is the first component of each key.
export const textTables = {
  about: aboutTexts,
  app: appTexts,
  common: commonTexts,
  flows: flowsTexts,
  flowEditor: flowEditorTexts,
  flowSteps: flowStepsTexts,
  flowRuns: flowRunsTexts,
  flowEngine: flowEngineTexts,
  flowRecipes: flowRecipesTexts,
  license: licenseTexts,
  toolbox: toolboxTexts,
  menu: menuTexts,
  filmstrip: filmstripTexts,
  projects: projectsTexts,
  lienzo: lienzoTexts,
  overlay: overlayTexts,
  canvas: canvasTexts,
  panel: panelTexts,
  lan: lanTexts,
  ocr: ocrTexts,
  history: historyTexts,
  settings: settingsTexts,
  shortcuts: shortcutsTexts,
  tray: trayTexts,
  update: updateTexts,
} satisfies Readonly<Record<string, TextTable>>;

type Tables = typeof textTables;

// Every key of the dictionary: a text asked for by a key no table holds fails the type check.
export type TextKey = { [A in keyof Tables]: keyof Tables[A] & string }[keyof Tables];

export function mergeTables(tables: Readonly<Record<string, TextTable>>): ReadonlyMap<string, TextEntry> {
  const merged = new Map<string, TextEntry>();
  for (const [area, table] of Object.entries(tables)) {
    for (const [key, entry] of Object.entries(table)) {
      if (!key.startsWith(`${area}.`)) throw new Error(`text key ${key} is not in area ${area}`);
      if (merged.has(key)) throw new Error(`text key ${key} is defined twice`);
      merged.set(key, entry);
    }
  }
  return merged;
}

// The merge checks every key against its area, so the keys it returns are the tables' own.
export const dictionary = mergeTables(textTables) as ReadonlyMap<TextKey, TextEntry>;
