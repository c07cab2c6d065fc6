import { describe, expect, it } from "vitest";
import { emptyOcr, type CaptureItem, type FlowRunRef } from "../../capture/captureItem";
import { stripBadges } from "./badges";

function capture(part: Partial<CaptureItem> = {}): CaptureItem {
  return { id: "a1-0", image: "data:image/png;base64,AA", annotations: [], createdAt: 1, past: [], future: [], ocr: emptyOcr(), flowRuns: [], ...part };
}

const run = (status: string, extra: Record<string, unknown> = {}): FlowRunRef => ({ status, flowName: "Subir", ...extra });

describe("strip badges", () => {
  it.each([
    ["nothing for a fresh capture", capture(), []],
    ["text recognition at work", capture({ ocr: { ...emptyOcr(), loading: "text" } }), [{ kind: "busy", titleKey: "filmstrip.extractingText" }]],
    ["a description at work", capture({ ocr: { ...emptyOcr(), loading: "ai" } }), [{ kind: "busy", titleKey: "filmstrip.analyzingAi" }]],
    [
      "a queued flow before an older error",
      capture({ flowRuns: [run("error", { error: "x" }), run("queued")] }),
      [{ kind: "flow", titleKey: "filmstrip.flowQueued", values: { name: "Subir" } }],
    ],
    [
      "a running flow with its step",
      capture({ flowRuns: [run("running", { current: 2, total: 3 })] }),
      [{ kind: "flow", titleKey: "filmstrip.flowRunning", values: { name: "Subir", current: "2", total: "3" } }],
    ],
    ["the last run's error", capture({ flowRuns: [run("done"), run("error", { error: "HTTP 500" })] }), [{ kind: "flowError", title: "HTTP 500" }]],
    ["an error followed by a finished run", capture({ flowRuns: [run("error"), run("done")] }), []],
    ["saved", capture({ savedPath: "/p/a.png", savedSig: "SIG" }), [{ kind: "saved", modified: false, path: "/p/a.png" }]],
    ["modified since saved", capture({ savedPath: "/p/a.png", savedSig: "OLD" }), [{ kind: "saved", modified: true, path: "/p/a.png" }]],
  ])("%s", (_, item, badges) => {
    expect(stripBadges(item, "SIG")).toEqual(badges);
  });
});
