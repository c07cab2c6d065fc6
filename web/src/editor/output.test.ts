import { addCapture, resetCaptureListForTesting, updateCapture } from "../capture/captureList";
import { resetCaptureHooksForTesting } from "../capture/captureHooks";
import { installFakeBridge } from "../shell/testing/fakeBridge";
import { resetShellStatusForTesting, shellStatus } from "../shell/status";
import { copyActiveCapture } from "./output";

describe("copying the active capture", () => {
  beforeEach(() => {
    resetCaptureListForTesting();
    resetCaptureHooksForTesting();
    resetShellStatusForTesting();
  });

  it("copies the image as it is when there are no marks", async () => {
    const fake = installFakeBridge();
    fake.commands.set("copy_image", () => null);
    addCapture("data:image/png;base64,AAAA", null, null, "paste");
    expect(await copyActiveCapture()).toBe(true);
    expect(fake.calls.filter((c) => c.name === "copy_image").map((c) => c.args)).toEqual([{ dataUrl: "data:image/png;base64,AAAA" }]);
    expect(shellStatus().status).toBe("Copied to clipboard");
  });

  it("copies nothing when the marks cannot be composited, and shows why", async () => {
    const fake = installFakeBridge();
    fake.commands.set("copy_image", () => null);
    const id = addCapture("data:image/png;base64,AAAA", null, null, "paste");
    updateCapture(id, (c) => ({ ...c, annotations: [{ id: "b", type: "blur", x: 0, y: 0, w: 20, h: 20 }] }));
    // No web view here: the image cannot even be loaded, so composite fails.
    expect(await copyActiveCapture()).toBe(false);
    expect(fake.names("cmd")).not.toContain("copy_image");
    expect(shellStatus().error).not.toBe("");
  });
});
