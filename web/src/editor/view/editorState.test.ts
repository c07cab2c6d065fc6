import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { resetSettingsStoreForTesting } from "../../shell/settings";
import { resetShellSettingsForTesting, runSettingsLoader } from "../../shell/settingsLoader";
import { installFakeBridge, type FakeBridge } from "../../shell/testing/fakeBridge";
import { editorState, pickColor, resetEditorStateForTesting, selectTool, setEyedropper, setOption } from "./editorState";

async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
}

describe("editor state", () => {
  let fake: FakeBridge;
  beforeEach(async () => {
    resetEditorStateForTesting();
    resetShellSettingsForTesting();
    resetSettingsStoreForTesting();
    fake = installFakeBridge({ lastTool: "blur", lastColor: "#34c759", blurStrength: 9, textScale: "huge" });
    fake.commands.set("ollama_status", () => ({ running: false }));
    await runSettingsLoader();
  });
  afterEach(() => resetEditorStateForTesting());

  it("starts from the stored tool, colour and options; values out of range read as limits or defaults", () => {
    const s = editorState();
    expect(s.tool).toBe("blur");
    expect(s.options.color).toBe("#34c759");
    expect(s.options.blurStrength).toBe(6);
    expect(s.options.textScale).toBe("m");
    expect(s.eyedropper).toBe(false);
  });

  it("saves each choice to its setting; the crop tool is kept as select", async () => {
    selectTool("crop");
    setOption("color", "#ff9500");
    setOption("arrowStyle", "taper");
    setOption("spotlightDim", 0.4);
    await settle();
    expect(editorState().tool).toBe("crop");
    expect(editorState().options).toMatchObject({ color: "#ff9500", arrowStyle: "taper", spotlightDim: 0.4 });
    expect(fake.saved.get("lastTool")).toBe("select");
    expect(fake.saved.get("lastColor")).toBe("#ff9500");
    expect(fake.saved.get("arrowStyle")).toBe("taper");
    expect(fake.saved.get("spotlightDim")).toBe(0.4);
  });

  it("a failed write is ignored: the choice still holds in the page", async () => {
    fake.failSave = "disco lleno";
    setOption("blurMode", "blur");
    await settle();
    expect(editorState().options.blurMode).toBe("blur");
    expect(fake.saved.get("blurMode")).toBeUndefined();
  });

  it("choosing a tool or picking a colour ends the eyedropper; the picked colour is kept", () => {
    setEyedropper(true);
    expect(editorState().eyedropper).toBe(true);
    pickColor("#123456");
    expect(editorState()).toMatchObject({ eyedropper: false, pickedColor: "#123456" });
    setEyedropper(true);
    selectTool("arrow");
    expect(editorState().eyedropper).toBe(false);
  });
});
