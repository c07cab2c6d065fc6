import { addCapture, resetCaptureListForTesting, updateCapture } from "../capture/captureList";
import { resetCaptureHooksForTesting } from "../capture/captureHooks";
import { installFakeBridge } from "../shell/testing/fakeBridge";
import { resetShellStatusForTesting, shellStatus } from "../shell/status";
import * as compositor from "./composite";
import { copyActiveCapture } from "./output";

describe("copying the active capture", () => {
  beforeEach(() => {
    resetCaptureListForTesting();
    resetCaptureHooksForTesting();
    resetShellStatusForTesting();
  });
  afterEach(() => vi.restoreAllMocks());

  it("copies the image as it is when there are no marks", async () => {
    const fake = installFakeBridge();
    fake.commands.set("copy_image", () => null);
    addCapture("data:image/png;base64,AAAA", null, null, "paste");
    expect(await copyActiveCapture()).toBe(true);
    expect(fake.calls.filter((c) => c.name === "copy_image").map((c) => c.args)).toEqual([{ dataUrl: "data:image/png;base64,AAAA" }]);
    expect(shellStatus().status).toBe("Copied to clipboard");
  });

  it("copies the composite, not the plain image, when there are marks", async () => {
    const fake = installFakeBridge();
    fake.commands.set("copy_image", () => null);
    const spy = vi.spyOn(compositor, "composite").mockResolvedValue("data:image/png;base64,Q09NUA==");
    const id = addCapture("data:image/png;base64,AAAA", null, null, "paste");
    const marks = [{ id: "b", type: "blur", x: 0, y: 0, w: 20, h: 20 }] as const;
    updateCapture(id, (c) => ({ ...c, annotations: marks }));
    expect(await copyActiveCapture()).toBe(true);
    expect(spy).toHaveBeenCalledWith("data:image/png;base64,AAAA", marks);
    expect(fake.calls.filter((c) => c.name === "copy_image").map((c) => c.args)).toEqual([{ dataUrl: "data:image/png;base64,Q09NUA==" }]);
  });

  it("copies nothing when the compositor refuses, and shows the refusal", async () => {
    const fake = installFakeBridge();
    fake.commands.set("copy_image", () => null);
    vi.spyOn(compositor, "composite").mockRejectedValue(new Error(compositor.NO_CONTEXT_ERROR));
    const id = addCapture("data:image/png;base64,AAAA", null, null, "paste");
    updateCapture(id, (c) => ({ ...c, annotations: [{ id: "b", type: "blur", x: 0, y: 0, w: 20, h: 20 }] }));
    expect(await copyActiveCapture()).toBe(false);
    expect(fake.names("cmd")).not.toContain("copy_image");
    expect(shellStatus().error).toBe(compositor.NO_CONTEXT_ERROR);
  });
});
