import { describe, expect, it } from "vitest";
import type { Annotation } from "../editor/annotations/types";
import { emptyOcr, type CaptureItem } from "../capture/captureItem";
import { imageSignature } from "./panelState";
import { webhookArgs, type WebhookSettings } from "./webhook";

const IMG = "data:image/png;base64,iVBORw0KGgo=";
const blur = { id: "b", type: "blur", x: 0, y: 0, w: 5, h: 5 } as unknown as Annotation;
const rect = { id: "r", type: "rect", x: 0, y: 0, w: 5, h: 5 } as unknown as Annotation;
const on: WebhookSettings = {
  webhookUrl: "http://127.0.0.1:9/hook",
  webhookHeaderName: "",
  webhookHeaderValue: "",
  webhookIncludeImage: true,
  webhookIncludeOcr: true,
};

function capture(text: string, marks: Annotation[] = []): CaptureItem {
  const base: CaptureItem = { id: "c", image: IMG, annotations: [], createdAt: 0, past: [], future: [], ocr: emptyOcr(), flowRuns: [] };
  return { ...base, annotations: marks, ocr: { ...base.ocr, text, textSig: imageSignature(base) } };
}

const composite = async (c: CaptureItem) => `composited(${c.annotations.map((a) => a.type).join(",")})`;

describe("webhookArgs", () => {
  it.each([
    { name: "image composited with every mark and the fresh text", s: on, c: capture("hola", [rect]),
      want: { url: on.webhookUrl, image: "composited(rect)", ocrText: "hola" } },
    { name: "a text made stale by a blur stays home", s: on, c: capture("hola", [blur]),
      want: { url: on.webhookUrl, image: "composited(blur)" } },
    { name: "a blank text is not sent", s: on, c: capture("  \n"), want: { url: on.webhookUrl, image: "composited()" } },
    { name: "image and text switched off", s: { ...on, webhookIncludeImage: false, webhookIncludeOcr: false }, c: capture("hola"),
      want: { url: on.webhookUrl } },
    { name: "the header only when set", s: { ...on, webhookHeaderName: "X-Token", webhookHeaderValue: "s", webhookIncludeImage: false },
      c: capture("hola"), want: { url: on.webhookUrl, authHeader: "X-Token", authValue: "s", ocrText: "hola" } },
  ])("$name", async ({ s, c, want }) => {
    expect(await webhookArgs(s, c, composite)).toEqual(want);
  });

  it("sends nothing when the composite refuses", async () => {
    await expect(webhookArgs(on, capture("hola", [blur]), async () => Promise.reject(new Error("no 2D context")))).rejects.toThrow("no 2D context");
  });
});
