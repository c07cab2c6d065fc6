import { beforeEach, describe, expect, it } from "vitest";
import { setLanguage } from "../shell/i18n";
import {
  expandVars,
  flowTimestamp,
  formatStepError,
  isImageOnlyTemplate,
  resolveFlowFolder,
  sanitizeFileName,
  shortenDataUrl,
  stepTimeoutSecs,
  translateFlowError,
} from "./helpers";

beforeEach(() => setLanguage("es"));

describe("templates", () => {
  const values = new Map([
    ["trigger.timestamp", "20260102-030405"],
    ["ocr.output", 'dijo "hola"\ny \\ chau'],
    ["x.output", "{{ocr.output}}"],
  ]);

  it.each([
    ["plain", "a {{ trigger.timestamp }} b", false, "a 20260102-030405 b"],
    ["json mode escapes quotes, breaks and backslashes", '{"texto": "{{ocr.output}}"}', true, '{"texto": "dijo \\"hola\\"\\ny \\\\ chau"}'],
    ["one pass: values are not expanded again", "{{x.output}}", false, "{{ocr.output}}"],
  ])("%s", (_n, text, json, out) => {
    const r = expandVars(text, values, json);
    expect(r).toBe(out);
    if (json) expect(JSON.parse(r).texto).toBe(values.get("ocr.output"));
  });

  it("a variable without a value fails with its text", () => {
    expect(() => expandVars("{{step_9.output}}", values)).toThrow("Variable {{step_9.output}} sin valor en este punto del flow.");
  });

  it.each([
    ["  {{trigger.image_base64}} ", true],
    ["{{ trigger.image_base64 }}", true],
    ["img: {{trigger.image_base64}}", false],
    ["{{trigger.image_base64}}{{trigger.image_base64}}", false],
    ["{{trigger.timestamp}}", false],
  ])("isImageOnlyTemplate(%s)", (t, yes) => expect(isImageOnlyTemplate(t)).toBe(yes));

  it("time stamps are local and padded", () => {
    expect(flowTimestamp(new Date(2026, 0, 2, 3, 4, 5))).toBe("20260102-030405");
  });
});

describe("limits, names and folders", () => {
  it.each([
    [0, 180],
    [-5, 180],
    [undefined, 180],
    ["30", 180],
    [0.4, 1],
    [99999, 3600],
    [12.5, 13],
  ])("timeout_secs %s gives %s s", (v, secs) => expect(stepTimeoutSecs({ timeout_secs: v })).toBe(secs));

  it.each([
    ["a/b:c?.txt", "a-b-c-.txt"],
    ["con.txt", "_con.txt"],
    ["   ", "captura"],
    ["..hidden..", "hidden"],
    ["a\u0001b  c .txt", "a b c.txt"],
    ["x".repeat(130) + ".txt", "x".repeat(116) + ".txt"],
  ])("sanitizeFileName(%j)", (input, out) => expect(sanitizeFileName(input)).toBe(out));

  it.each([
    ["", "/home/u/Pictures/Corvalinth Screen Capture"],
    ["/tmp/out", "/tmp/out"],
    ["C:\\out", "C:\\out"],
  ])("resolveFlowFolder(%j)", async (f, out) => {
    expect(await resolveFlowFolder(f, async () => "/home/u/Pictures/Corvalinth Screen Capture")).toBe(out);
  });

  it.each(["relative/dir", "//server/share", "\\\\server\\share"])("resolveFlowFolder refuses %j", async (f) => {
    await expect(resolveFlowFolder(f, async () => "/d")).rejects.toThrow(
      `La carpeta tiene que ser una ruta absoluta en este equipo (no de red): "${f}"`,
    );
  });
});

describe("error texts", () => {
  it.each([
    ["flowErr:networkPath://s/x", "Ruta de red o de dispositivo rechazada (tiene que ser local): //s/x"],
    ["flowErr:relativePath:", "Ruta relativa rechazada (tiene que ser absoluta): "],
    ["flowErr:parentDir:/a/../b", "Ruta con `..` rechazada: /a/../b"],
    ["flowErr:emptyUrl:", "La URL del webhook está vacía."],
    ["flowErr:badMethod: GET", "Método HTTP inválido:  GET"],
    ["flowErr:unreachable:Couldn't connect\nline 2", "No se pudo contactar al webhook: Couldn't connect\nline 2"],
    ["flowErr:otherCode:x", "flowErr:otherCode:x"],
    ["HTTP 500 — ", "HTTP 500 — "],
  ])("translateFlowError(%j)", (input, out) => expect(translateFlowError(input)).toBe(out));

  it("formats step errors with and without a step name", () => {
    expect(formatStepError({ type: "webhook" }, 1, 3, new Error("flowErr:unreachable:refused {total}"))).toBe(
      "Paso 2 de 3 (Enviar a webhook): No se pudo contactar al webhook: refused {total}",
    );
    setLanguage("en");
    expect(formatStepError({ type: "ocr", name: "Leer" }, 0, 1, "boom")).toBe("Step 1 of 1 «Leer» (Extract text (OCR)): boom");
  });

  it.each([
    ["data:image/png;base64," + "A".repeat(3000), "data:image/png;base64,… (3 KB)"],
    ["data:" + "A".repeat(200), "data:… (0 KB)".replace("0 KB", "1 KB")],
    ["data:short", "data:short"],
    ["plain text " + "x".repeat(200), "plain text " + "x".repeat(200)],
  ])("shortenDataUrl %#", (input, out) => expect(shortenDataUrl(input)).toBe(out));
});
