// The editor of the main window's workspace: the toolbox column and the stage of the active
// capture, bound to the capture list (changes, undo steps, crop) and to the editor state.
import { useCallback } from "react";
import type { CaptureItem } from "../../capture/captureItem";
import { updateCapture } from "../../capture/captureList";
import { setInputHooks } from "../../input/install";
import { canRedo, canUndo, redo, undo } from "../../input/undo";
import { useStore } from "../../shell/useStore";
import { cropCapture } from "../crop";
import { captureScaleOf } from "../model/create";
import { editorState, pickColor, selectTool, setOption, subscribeEditorState } from "./editorState";
import { recordUndoStep } from "./history";
import { Stage, type ListChange } from "./Stage";
import { Toolbox } from "./Toolbox";
import "./editor.css";

// The tool keys of the page choose the editor's tool (colour picking ends with it).
setInputHooks({ selectTool });

export function useEditorState() {
  return useStore(subscribeEditorState, editorState);
}

// The toolbox alone, disabled, while no capture is active.
export function EditorToolbox({ capture }: { capture: CaptureItem | null }) {
  const ed = useEditorState();
  const id = capture?.id ?? null;
  return (
    <Toolbox
      tool={ed.tool}
      options={ed.options}
      onTool={selectTool}
      onOption={setOption}
      scale={captureScaleOf(capture?.scale)}
      canUndo={capture ? canUndo(capture) : false}
      canRedo={capture ? canRedo(capture) : false}
      canClear={capture ? capture.annotations.length > 0 : false}
      onUndo={() => id && updateCapture(id, undo)}
      onRedo={() => id && updateCapture(id, redo)}
      onClear={() => {
        if (!id) return;
        recordUndoStep(id);
        updateCapture(id, (c) => ({ ...c, annotations: [] }));
      }}
      disabled={!capture}
    />
  );
}

export function EditorStage({ capture, keyboard }: { capture: CaptureItem; keyboard: boolean }) {
  const ed = useEditorState();
  const id = capture.id;
  const onChange = useCallback(
    (change: ListChange) => {
      updateCapture(id, (c) => {
        const next = typeof change === "function" ? change(c.annotations) : change;
        return next === c.annotations ? c : { ...c, annotations: next };
      });
    },
    [id],
  );
  return (
    <Stage
      image={capture.image}
      tool={ed.tool}
      options={ed.options}
      scale={captureScaleOf(capture.scale)}
      annotations={capture.annotations}
      keyboard={keyboard}
      onChange={onChange}
      onMutateStart={() => recordUndoStep(id)}
      onCrop={(x, y, w, h) => void cropCapture(capture, { x, y, w, h })}
      eyedropper={ed.eyedropper}
      onPick={pickColor}
    />
  );
}
