// The editor's tool and tool options, stored one setting each, with their defaults, and the
// palette of the toolbox. Values read from the settings file are checked: a value of the wrong
// kind reads as the default, a number out of range is brought into it.
import type { ArrowStyle, BlurMode, MeasureUnit, SpotlightShape } from "../annotations/types";
import type { Tool } from "../../input/keys";
import { TOOL_SETTING_DEFAULTS as stored } from "../../shell/settings";
import { isHexColour } from "./colour";
import { STROKE_SCALES, TEXT_SCALES, type StrokeScaleId, type TextScaleId } from "./sizes";

export type EditorTool = Tool;

// Toolbox order.
export const EDITOR_TOOLS: readonly EditorTool[] = [
  "select",
  "arrow",
  "line",
  "rect",
  "ellipse",
  "text",
  "badge",
  "blur",
  "highlight",
  "spotlight",
  "crop",
  "measure",
];

export const PALETTE = ["#ff3b30", "#ff9500", "#ffcc00", "#34c759", "#4f8cff", "#af52de", "#000000", "#ffffff"] as const;

export const SELECTION_COLOUR = "#4f8cff";

export interface ToolOptions {
  readonly color: string;
  readonly arrowStyle: ArrowStyle;
  readonly spotlightShape: SpotlightShape;
  readonly spotlightDim: number;
  readonly blurMode: BlurMode;
  readonly blurStrength: number;
  readonly blurBorder: boolean;
  readonly measureUnit: MeasureUnit;
  readonly textScale: TextScaleId;
  readonly strokeScale: StrokeScaleId;
}

// The defaults are those of the settings that keep them.
export const DEFAULT_TOOL: EditorTool = stored.lastTool;

export const DEFAULT_TOOL_OPTIONS: ToolOptions = {
  color: stored.lastColor,
  arrowStyle: stored.arrowStyle,
  spotlightShape: stored.spotlightShape,
  spotlightDim: stored.spotlightDim,
  blurMode: stored.blurMode,
  blurStrength: stored.blurStrength,
  blurBorder: stored.blurBorder,
  measureUnit: stored.measureUnit,
  textScale: stored.textScale,
  strokeScale: stored.strokeScale,
};

// The setting that keeps each option.
export const OPTION_SETTING: { readonly [K in keyof ToolOptions]: string } = {
  color: "lastColor",
  arrowStyle: "arrowStyle",
  spotlightShape: "spotlightShape",
  spotlightDim: "spotlightDim",
  blurMode: "blurMode",
  blurStrength: "blurStrength",
  blurBorder: "blurBorder",
  measureUnit: "measureUnit",
  textScale: "textScale",
  strokeScale: "strokeScale",
};

export const SPOTLIGHT_DIM_RANGE = { min: 0.2, max: 0.9 } as const;
export const BLUR_STRENGTH_RANGE = { min: 1, max: 6, step: 0.5 } as const;

function oneOf<T extends string>(values: readonly T[], v: unknown, fallback: T): T {
  return typeof v === "string" && (values as readonly string[]).includes(v) ? (v as T) : fallback;
}

function numberIn(v: unknown, min: number, max: number, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? Math.min(max, Math.max(min, v)) : fallback;
}

export function spotlightDimOf(v: unknown): number {
  return numberIn(v, SPOTLIGHT_DIM_RANGE.min, SPOTLIGHT_DIM_RANGE.max, DEFAULT_TOOL_OPTIONS.spotlightDim);
}

export function blurStrengthOf(v: unknown): number {
  const n = numberIn(v, BLUR_STRENGTH_RANGE.min, BLUR_STRENGTH_RANGE.max, DEFAULT_TOOL_OPTIONS.blurStrength);
  return Math.round(n / BLUR_STRENGTH_RANGE.step) * BLUR_STRENGTH_RANGE.step;
}

// The crop tool is kept as the select tool; an unknown tool reads as the default.
export function editorToolOf(v: unknown): EditorTool {
  if (v === "crop") return "select";
  return oneOf(EDITOR_TOOLS, v, DEFAULT_TOOL);
}

export function settingOfTool(tool: EditorTool): EditorTool {
  return tool === "crop" ? "select" : tool;
}

export function toolOptionsFromSettings(s: Readonly<Record<string, unknown>>): ToolOptions {
  const d = DEFAULT_TOOL_OPTIONS;
  return {
    color: isHexColour(s.lastColor) ? s.lastColor.toLowerCase() : d.color,
    arrowStyle: oneOf(["classic", "open", "taper"], s.arrowStyle, d.arrowStyle),
    spotlightShape: oneOf(["rect", "ellipse"], s.spotlightShape, d.spotlightShape),
    spotlightDim: spotlightDimOf(s.spotlightDim),
    blurMode: oneOf(["pixel", "blur"], s.blurMode, d.blurMode),
    blurStrength: blurStrengthOf(s.blurStrength),
    blurBorder: typeof s.blurBorder === "boolean" ? s.blurBorder : d.blurBorder,
    measureUnit: oneOf(["px", "pt"], s.measureUnit, d.measureUnit),
    textScale: oneOf(Object.keys(TEXT_SCALES) as TextScaleId[], s.textScale, d.textScale),
    strokeScale: oneOf(Object.keys(STROKE_SCALES) as StrokeScaleId[], s.strokeScale, d.strokeScale),
  };
}
