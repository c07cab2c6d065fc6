// Puts the agent server into the main window: the shell's agent switch (start-up, settings loads
// and the Preferences switch all go through it), and, while the main page lives, the capture
// provider the tools use and the listener that answers the server's relayed calls.
import { captureListState } from "../capture/captureList";
import { takeScreenCapture } from "../capture/install";
import { compositeCapture } from "../editor/output";
import { decodedImage } from "../editor/surface";
import { flowTimestamp } from "../flows/helpers";
import { registerStartStep, setShellServices } from "../shell/services";
import { listenAgentActions, syncAgentServer } from "./bridge";
import { setCaptureProvider, type CaptureProvider } from "./captureHost";

async function imageSize(dataUrl: string): Promise<{ width: number; height: number }> {
  const img = await decodedImage(dataUrl);
  return { width: img.naturalWidth, height: img.naturalHeight };
}

export const mainWindowCaptures: CaptureProvider = {
  list: () =>
    captureListState().items.map((c) => ({
      id: c.id,
      createdAt: c.createdAt,
      ...(c.source ? { source: c.source } : {}),
      annotated: c.annotations.length > 0,
      ...(c.savedPath ? { savedPath: c.savedPath } : {}),
    })),
  latestId: () => captureListState().items[0]?.id,
  async triggerFor(id) {
    const item = captureListState().items.find((c) => c.id === id);
    if (!item) throw new Error(`unknown captureId: ${id}`);
    return { captureId: id, image: await compositeCapture(item), timestamp: flowTimestamp(new Date()) };
  },
  async take() {
    const id = await takeScreenCapture();
    if (id === undefined) throw new Error("there is already a capture in progress; try again");
    const item = captureListState().items.find((c) => c.id === id);
    let size: { width: number; height: number };
    try {
      if (!item) throw new Error("gone");
      size = await imageSize(item.image);
    } catch {
      throw new Error("could not decode capture");
    }
    return { captureId: id, ...size };
  },
};

let installed = false;

export function installAgent(): void {
  if (installed) return;
  installed = true;
  setShellServices({ setAgentServer: (on, token) => syncAgentServer(on, token) });
  registerStartStep(10, async () => {
    setCaptureProvider(mainWindowCaptures);
    const stop = await listenAgentActions();
    return () => {
      stop();
      setCaptureProvider(null);
    };
  });
}
