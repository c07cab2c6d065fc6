// The editor's toolbox column: the tools (clicking the active one again opens its options), the
// palette with a custom colour, the three stroke sizes, undo, redo and clear.
import { useEffect, useRef, useState, type ReactNode } from "react";
import {
  Circle,
  Crop,
  Focus,
  Grid3x3,
  Highlighter,
  MousePointer2,
  MoveUpRight,
  Redo2,
  Ruler,
  Slash,
  Square,
  Trash2,
  Type,
  Undo2,
} from "lucide-react";
import { translate, type TextKey } from "../../shell/i18n";
import type { ArrowStyle } from "../annotations/types";
import { roundHalfUp, TEXT_SCALES, STROKE_SCALES } from "../model/sizes";
import {
  BLUR_STRENGTH_RANGE,
  EDITOR_TOOLS,
  PALETTE,
  SPOTLIGHT_DIM_RANGE,
  type EditorTool as Tool,
  type ToolOptions,
} from "../model/options";

export interface ToolboxProps {
  tool: Tool;
  options: ToolOptions;
  onTool(tool: Tool): void;
  onOption<K extends keyof ToolOptions>(key: K, value: ToolOptions[K]): void;
  scale: number;
  canUndo: boolean;
  canRedo: boolean;
  canClear: boolean;
  onUndo(): void;
  onRedo(): void;
  onClear(): void;
  disabled: boolean;
}

const ARROW_TEXTS: Readonly<Record<ArrowStyle, TextKey>> = {
  classic: "toolbox.arrowClassic",
  open: "toolbox.arrowOpen",
  taper: "toolbox.arrowTaper",
};

const TEXT_SIZE_TEXTS: Readonly<Record<keyof typeof TEXT_SCALES, TextKey>> = {
  s: "toolbox.textSizeS",
  m: "toolbox.textSizeM",
  l: "toolbox.textSizeL",
  xl: "toolbox.textSizeXl",
};

const TITLES: Record<Tool, TextKey> = {
  select: "toolbox.select",
  arrow: "toolbox.arrow",
  line: "toolbox.line",
  rect: "toolbox.rect",
  ellipse: "toolbox.ellipse",
  text: "toolbox.text",
  badge: "toolbox.badge",
  blur: "toolbox.blur",
  highlight: "toolbox.highlight",
  spotlight: "toolbox.spotlight",
  crop: "toolbox.crop",
  measure: "toolbox.measure",
};

const WITH_OPTIONS = new Set<Tool>(["arrow", "text", "blur", "spotlight", "measure"]);

function BadgeIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
      <circle cx="12" cy="12" r="9" fill="none" stroke="currentColor" strokeWidth="2" />
      <path d="M10 9.5 12.5 8v8.5" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

function toolIcon(tool: Tool): ReactNode {
  const p = { size: 18, "aria-hidden": true } as const;
  switch (tool) {
    case "select":
      return <MousePointer2 {...p} />;
    case "arrow":
      return <MoveUpRight {...p} />;
    case "line":
      return <Slash {...p} />;
    case "rect":
      return <Square {...p} />;
    case "ellipse":
      return <Circle {...p} />;
    case "text":
      return <Type {...p} />;
    case "badge":
      return <BadgeIcon />;
    case "blur":
      return <Grid3x3 {...p} />;
    case "highlight":
      return <Highlighter {...p} />;
    case "spotlight":
      return <Focus {...p} />;
    case "crop":
      return <Crop {...p} />;
    case "measure":
      return <Ruler {...p} />;
  }
}

// Small pictures of the three arrow styles.
function ArrowPicture({ style }: { style: "classic" | "open" | "taper" }) {
  return (
    <svg width="44" height="16" viewBox="0 0 44 16" aria-hidden="true">
      {style === "taper" ? (
        <path d="M3 6.6 30 7.4V3L41 8 30 13V8.6L3 9.4Z" fill="currentColor" />
      ) : (
        <line x1="3" y1="8" x2={style === "open" ? 40 : 32} y2="8" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round" />
      )}
      {style === "classic" && <path d="M30 3 41 8 30 13Z" fill="currentColor" />}
      {style === "open" && <path d="M31 3 41 8 31 13" fill="none" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round" strokeLinejoin="round" />}
    </svg>
  );
}

function Choice(props: { on: boolean; title?: string; onClick(): void; children: ReactNode }) {
  return (
    <button type="button" className={"ed-choice" + (props.on ? " on" : "")} aria-pressed={props.on} title={props.title} onClick={props.onClick}>
      {props.children}
    </button>
  );
}

// A row of choices among an option's values, each shown by its text.
function TextChoices<T extends string>(props: { value: T; choices: readonly (readonly [T, TextKey])[]; onPick(value: T): void }) {
  return (
    <div className="ed-pop-row">
      {props.choices.map(([v, text]) => (
        <Choice key={v} on={props.value === v} onClick={() => props.onPick(v)}>
          {translate(text)}
        </Choice>
      ))}
    </div>
  );
}

function Slider(props: {
  label: TextKey;
  min: number;
  max: number;
  step: number;
  value: number;
  shown: string;
  onChange(value: number): void;
}) {
  return (
    <label className="ed-pop-slider">
      <span>{translate(props.label)}</span>
      <input
        type="range"
        min={props.min}
        max={props.max}
        step={props.step}
        value={props.value}
        onChange={(e) => props.onChange(Number(e.target.value))}
      />
      <span className="ed-pop-value">{props.shown}</span>
    </label>
  );
}

function Options(props: { tool: Tool; options: ToolOptions; scale: number; onOption: ToolboxProps["onOption"]; close(): void }) {
  const { tool, options: o, onOption, close } = props;
  switch (tool) {
    case "arrow":
      return (
        <div className="ed-pop-col">
          {(["classic", "open", "taper"] as const).map((s) => (
            <Choice
              key={s}
              on={o.arrowStyle === s}
              title={translate(ARROW_TEXTS[s])}
              onClick={() => {
                onOption("arrowStyle", s);
                close();
              }}
            >
              <ArrowPicture style={s} />
              <span>{translate(ARROW_TEXTS[s])}</span>
            </Choice>
          ))}
        </div>
      );
    case "text":
      return (
        <div className="ed-pop-row">
          {(Object.keys(TEXT_SCALES) as (keyof typeof TEXT_SCALES)[]).map((id) => (
            <Choice
              key={id}
              on={o.textScale === id}
              title={translate(TEXT_SIZE_TEXTS[id])}
              onClick={() => {
                onOption("textScale", id);
                close();
              }}
            >
              <span style={{ fontSize: `${roundHalfUp(11 + TEXT_SCALES[id] * 7)}px` }}>A</span>
            </Choice>
          ))}
        </div>
      );
    case "blur":
      return (
        <div className="ed-pop-col">
          <TextChoices
            value={o.blurMode}
            choices={[
              ["pixel", "toolbox.blurModePixel"],
              ["blur", "toolbox.blurModeBlur"],
            ]}
            onPick={(v) => onOption("blurMode", v)}
          />
          <Slider
            label="toolbox.blurStrength"
            {...BLUR_STRENGTH_RANGE}
            value={o.blurStrength}
            shown={`${o.blurStrength}×`}
            onChange={(v) => onOption("blurStrength", v)}
          />
          <label className="ed-pop-check">
            <input type="checkbox" checked={o.blurBorder} onChange={(e) => onOption("blurBorder", e.target.checked)} />
            <span>{translate("toolbox.blurBorder")}</span>
          </label>
        </div>
      );
    case "spotlight":
      return (
        <div className="ed-pop-col">
          <TextChoices
            value={o.spotlightShape}
            choices={[
              ["rect", "toolbox.spotlightRect"],
              ["ellipse", "toolbox.spotlightEllipse"],
            ]}
            onPick={(v) => onOption("spotlightShape", v)}
          />
          {/* In whole percents. */}
          <Slider
            label="toolbox.spotlightDim"
            min={Math.round(SPOTLIGHT_DIM_RANGE.min * 100)}
            max={Math.round(SPOTLIGHT_DIM_RANGE.max * 100)}
            step={1}
            value={Math.round(o.spotlightDim * 100)}
            shown={`${Math.round(o.spotlightDim * 100)}%`}
            onChange={(v) => onOption("spotlightDim", v / 100)}
          />
        </div>
      );
    case "measure":
      return (
        <div className="ed-pop-col">
          <TextChoices
            value={o.measureUnit}
            choices={[
              ["px", "toolbox.measureUnitPx"],
              ["pt", "toolbox.measureUnitPt"],
            ]}
            onPick={(v) => onOption("measureUnit", v)}
          />
          <p className="ed-pop-note">{translate("toolbox.measureScale", { scale: Math.round(props.scale * 100) / 100 })}</p>
        </div>
      );
    default:
      return null;
  }
}

const STROKES: { id: keyof typeof STROKE_SCALES; px: number; title: TextKey }[] = [
  { id: "s", px: 1.5, title: "toolbox.strokeS" },
  { id: "m", px: 2.5, title: "toolbox.strokeM" },
  { id: "l", px: 4, title: "toolbox.strokeL" },
];

export function Toolbox(props: ToolboxProps) {
  const [open, setOpen] = useState<Tool | null>(null);
  // The pop-over is placed beside its button in the window (the column itself scrolls and
  // would cut it off).
  const [at, setAt] = useState({ left: 0, top: 0 });
  const popRef = useRef<HTMLDivElement | null>(null);
  const { disabled } = props;

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      setOpen(null);
    };
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node | null;
      if (popRef.current && t && popRef.current.contains(t)) return;
      if (t instanceof Element && t.closest(`[data-tool="${open}"]`)) return;
      setOpen(null);
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("pointerdown", onDown, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("pointerdown", onDown, true);
    };
  }, [open]);

  useEffect(() => {
    if (disabled || open !== props.tool) setOpen(null);
  }, [disabled, props.tool, open]);

  const onToolClick = (t: Tool, button: HTMLElement) => {
    if (t === props.tool && WITH_OPTIONS.has(t)) {
      const r = button.getBoundingClientRect();
      setAt({ left: r.right + 6, top: r.top - 4 });
      setOpen(open === t ? null : t);
      return;
    }
    setOpen(null);
    props.onTool(t);
  };

  const custom = PALETTE.includes(props.options.color as (typeof PALETTE)[number]) ? null : props.options.color;

  return (
    <aside className="ed-toolbox" aria-disabled={disabled}>
      {EDITOR_TOOLS.map((t) => (
        <div className="ed-tool-slot" key={t}>
          <button
            type="button"
            className={"ed-tool" + (props.tool === t ? " on" : "")}
            data-tool={t}
            title={translate(TITLES[t])}
            aria-label={translate(TITLES[t])}
            aria-pressed={props.tool === t}
            disabled={disabled}
            onClick={(e) => onToolClick(t, e.currentTarget)}
          >
            {toolIcon(t)}
          </button>
          {open === t && (
            <div className="ed-pop" ref={popRef} role="dialog" style={{ left: `${at.left}px`, top: `${at.top}px` }}>
              <Options tool={t} options={props.options} scale={props.scale} onOption={props.onOption} close={() => setOpen(null)} />
            </div>
          )}
        </div>
      ))}
      <div className="ed-divider" />
      <div className="ed-palette">
        {PALETTE.map((c) => (
          <button
            type="button"
            key={c}
            className={"ed-swatch" + (props.options.color.toLowerCase() === c ? " on" : "")}
            style={{ background: c }}
            title={translate("toolbox.colorLabel", { hex: c })}
            aria-label={translate("toolbox.colorLabel", { hex: c })}
            disabled={disabled}
            onClick={() => props.onOption("color", c)}
          />
        ))}
        <label className={"ed-swatch ed-custom" + (custom ? " on" : "")} title={translate("toolbox.colorCustom")}>
          <input
            type="color"
            aria-label={translate("toolbox.colorCustom")}
            value={/^#[0-9a-fA-F]{6}$/.test(props.options.color) ? props.options.color : "#ff3b30"}
            disabled={disabled}
            onChange={(e) => props.onOption("color", e.target.value.toLowerCase())}
          />
        </label>
      </div>
      <div className="ed-strokes">
        {STROKES.map((s) => (
          <button
            type="button"
            key={s.id}
            className={"ed-stroke" + (props.options.strokeScale === s.id ? " on" : "")}
            title={translate(s.title)}
            aria-label={translate(s.title)}
            aria-pressed={props.options.strokeScale === s.id}
            disabled={disabled}
            onClick={() => props.onOption("strokeScale", s.id)}
          >
            <span style={{ height: `${s.px}px` }} />
          </button>
        ))}
      </div>
      <div className="ed-divider" />
      <button type="button" className="ed-tool" title={translate("toolbox.undo")} aria-label={translate("toolbox.undo")} disabled={disabled || !props.canUndo} onClick={props.onUndo}>
        <Undo2 size={18} aria-hidden />
      </button>
      <button type="button" className="ed-tool" title={translate("toolbox.redo")} aria-label={translate("toolbox.redo")} disabled={disabled || !props.canRedo} onClick={props.onRedo}>
        <Redo2 size={18} aria-hidden />
      </button>
      <button type="button" className="ed-tool" title={translate("toolbox.clear")} aria-label={translate("toolbox.clear")} disabled={disabled || !props.canClear} onClick={props.onClear}>
        <Trash2 size={18} aria-hidden />
      </button>
    </aside>
  );
}
