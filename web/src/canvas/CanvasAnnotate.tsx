// Annotating the board or the current page: the picture without its marks under the editor's
// stage, a reduced set of tools and the eight colours, and an undo history of its own (at most
// 50 steps, emptied whenever this layer is set up again: toggling, another mode or page).
import { ArrowUpRight, Circle, Highlighter, MousePointer2, Redo2, Square, Type, Undo2 } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import type { Annotation } from "../editor/annotations/types";
import { DEFAULT_TOOL_OPTIONS, PALETTE, type EditorTool } from "../editor/model/options";
import { Stage, type ListChange } from "../editor/view/Stage";
import { translate, type TextKey } from "../shell/i18n";
import { errorMessage } from "../shell/status";
import type { CanvasMode } from "./actions";
import { boardDims, deckSize } from "./model";
import { renderBoard, renderPage } from "./render";
import { boardStore, deckStore, replaceDeck } from "./store";

const UNDO_LIMIT = 50;

const TOOLS: readonly { tool: EditorTool; label: TextKey; icon: ReactNode }[] = [
  { tool: "select", label: "lienzo.toolSelect", icon: <MousePointer2 size={15} aria-hidden="true" /> },
  { tool: "arrow", label: "lienzo.toolArrow", icon: <ArrowUpRight size={15} aria-hidden="true" /> },
  { tool: "rect", label: "lienzo.toolRect", icon: <Square size={15} aria-hidden="true" /> },
  { tool: "ellipse", label: "lienzo.toolEllipse", icon: <Circle size={15} aria-hidden="true" /> },
  { tool: "highlight", label: "lienzo.toolHighlight", icon: <Highlighter size={15} aria-hidden="true" /> },
  { tool: "text", label: "lienzo.toolText", icon: <Type size={15} aria-hidden="true" /> },
];

function currentMarks(mode: CanvasMode, pageIndex: number): readonly Annotation[] {
  return mode === "image" ? boardStore.get().annotations : (deckStore.get().pages[pageIndex]?.annotations ?? []);
}

function writeMarks(mode: CanvasMode, pageIndex: number, marks: readonly Annotation[]): void {
  if (mode === "image") boardStore.set({ ...boardStore.get(), annotations: [...marks] });
  else {
    const d = deckStore.get();
    replaceDeck({ ...d, pages: d.pages.map((p, i) => (i === pageIndex ? { ...p, annotations: [...marks] } : p)) });
  }
}

export interface AnnotateProps {
  mode: CanvasMode;
  pageIndex: number;
  marks: readonly Annotation[];
  // What the picture under the marks depends on: it is rendered again when this changes.
  pictureKey: string;
  onError(e: unknown): void;
}

export function CanvasAnnotate({ mode, pageIndex, marks, pictureKey, onError }: AnnotateProps) {
  const [tool, setTool] = useState<EditorTool>("arrow");
  const [color, setColor] = useState<string>(PALETTE[0]);
  const [picture, setPicture] = useState<string | null>(null);
  const undo = useRef<(readonly Annotation[])[]>([]);
  const redo = useRef<(readonly Annotation[])[]>([]);
  const [, bump] = useState(0);

  useEffect(() => {
    let live = true;
    const render = async () => {
      if (mode === "image") {
        const b = boardStore.get();
        const { w, h } = boardDims(b);
        return renderBoard(b.items, w, h, b.bg);
      }
      const d = deckStore.get();
      const { w, h } = deckSize(d.sizeKey);
      return (await renderPage(d.pages[pageIndex], w, h, d.bg, d.theme)).dataUrl;
    };
    render().then(
      (url) => live && setPicture(url),
      (e) => live && onError(new Error(errorMessage(e))),
    );
    return () => {
      live = false;
    };
  }, [pictureKey]);

  const step = (from: typeof undo, to: typeof redo) => {
    const prev = from.current.pop();
    if (!prev) return;
    to.current.push(currentMarks(mode, pageIndex));
    writeMarks(mode, pageIndex, prev);
    bump((n) => n + 1);
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== "z") return;
      e.preventDefault();
      if (e.shiftKey) step(redo, undo);
      else step(undo, redo);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const onChange = (change: ListChange) => {
    const cur = currentMarks(mode, pageIndex);
    const next = typeof change === "function" ? change(cur) : change;
    if (next !== cur) writeMarks(mode, pageIndex, next);
  };
  const onMutateStart = () => {
    undo.current.push(currentMarks(mode, pageIndex));
    if (undo.current.length > UNDO_LIMIT) undo.current.shift();
    redo.current = [];
    bump((n) => n + 1);
  };

  return (
    <div className="cv-annotate">
      <div className="cv-anno-tools">
        {TOOLS.map((t) => (
          <button key={t.tool} type="button" className={tool === t.tool ? "on" : ""} title={translate(t.label)} aria-label={translate(t.label)} onClick={() => setTool(t.tool)}>
            {t.icon}
          </button>
        ))}
        <span className="cv-anno-sep" />
        {PALETTE.map((c) => (
          <button key={c} type="button" className={`cv-swatch${c === color ? " on" : ""}`} style={{ background: c }} aria-label={c} onClick={() => setColor(c)} />
        ))}
        <span className="cv-anno-sep" />
        <button type="button" title={translate("lienzo.undo")} aria-label={translate("lienzo.undo")} disabled={undo.current.length === 0} onClick={() => step(undo, redo)}>
          <Undo2 size={15} aria-hidden="true" />
        </button>
        <button type="button" title={translate("lienzo.redo")} aria-label={translate("lienzo.redo")} disabled={redo.current.length === 0} onClick={() => step(redo, undo)}>
          <Redo2 size={15} aria-hidden="true" />
        </button>
      </div>
      <div className="cv-anno-stage">
        {picture && (
          <Stage
            image={picture}
            tool={tool}
            options={{ ...DEFAULT_TOOL_OPTIONS, color }}
            scale={1}
            annotations={marks}
            keyboard={true}
            onChange={onChange}
            onMutateStart={onMutateStart}
            onCrop={() => {}}
            eyedropper={false}
            onPick={() => {}}
          />
        )}
      </div>
    </div>
  );
}
