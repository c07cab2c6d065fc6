import { beforeEach, describe, expect, it } from "vitest";
import { setLanguage } from "../shell/i18n";
import {
  addStep,
  deriveStepId,
  flowProblem,
  flowToSave,
  footerProblem,
  offeredVariables,
  placeholderText,
  repeatedRows,
  rowsToObject,
  setStepName,
  stepsNeedingConfirmation,
} from "./editorModel";
import { TOKEN_PLACEHOLDER } from "./masking";
import type { FlowDefinition, FlowStep } from "./model";
import { flowRecipes, newFlowDraft } from "./recipes";

beforeEach(() => setLanguage("es"));

function flow(steps: FlowStep[], over: Partial<FlowDefinition> = {}): FlowDefinition {
  return { version: "1.0", flow_id: "f1", name: "Prueba", active: true, trigger: { type: "manual" }, steps, ...over };
}

const ocr: FlowStep = { id: "ocr", type: "ocr", config: { on_empty: "stop" } };

describe("the editor's validation display", () => {
  it.each([
    ["a new flow without steps: a flow-level problem in the footer", flow([]), undefined, undefined, "⚠ «Prueba»: el flow no tiene steps."],
    ["an empty name", flow([ocr], { name: "  " }), undefined, undefined, "⚠ El flow no tiene nombre (`name`)."],
    ["a webhook without URL marks the step and the field", flow([ocr, { id: "w", type: "webhook", config: { method: "POST" } }]), 1, "url", "⚠ Revisá el paso 2."],
    ["a timeout out of range marks its field", flow([{ id: "o", type: "ocr", config: { timeout_secs: 0 } }, { id: "w", type: "webhook", config: { url: "http://x", timeout_secs: 3601 } }]), 1, "timeout_secs", "⚠ Revisá el paso 2."],
    ["a variable of a later step marks the step, no field", flow([{ id: "c", type: "clipboard", config: { content: "{{ocr.output}}" } }, ocr]), 0, undefined, "⚠ Revisá el paso 1."],
  ])("%s", (_name, f, stepIndex, field, footer) => {
    const p = flowProblem(f);
    expect(p).not.toBeNull();
    expect([p!.stepIndex, p!.field, footerProblem(p!)]).toEqual([stepIndex, field, footer]);
  });

  it("a valid flow has no problem; the message of a step problem names the step", () => {
    expect(flowProblem(flow([ocr]))).toBeNull();
    const p = flowProblem(flow([{ id: "w", name: "Enviar", type: "webhook", config: {} }]));
    expect(p!.message).toBe("«Prueba», paso 1 «Enviar» (Enviar a webhook): falta «URL» (`config.url`).");
  });
});

describe("steps in the editor", () => {
  it("adding three OCR steps gives ocr, ocr_2 and ocr_3 with the type's defaults", () => {
    let f = newFlowDraft();
    for (let i = 0; i < 3; i++) f = addStep(f, "ocr");
    f = addStep(f, "webhook");
    expect(f.steps.map((s) => s.id)).toEqual(["ocr", "ocr_2", "ocr_3", "webhook"]);
    expect(f.steps[3].config).toEqual({ method: "POST", payload_format: "json", include_image: true });
  });

  it("renaming a step moves its id and every reference to its output", () => {
    let f = flow([ocr, { id: "c", type: "clipboard", config: { content: "A {{ ocr.output }} B" } }, { id: "o2", type: "ocr", config: {} }]);
    f = deriveStepId(setStepName(f, 0, "OCR de Ticket"), 0);
    expect(f.steps[0].id).toBe("ocr_de_ticket");
    expect(f.steps[1].config.content).toBe("A {{ocr_de_ticket.output}} B");
    f = deriveStepId(setStepName(f, 2, "OCR de Ticket"), 2);
    expect(f.steps[2].id).toBe("ocr_de_ticket_2");
    expect(deriveStepId(setStepName(f, 1, "2024"), 1).steps[1].id).toBe("s_2024");
    expect(deriveStepId(setStepName(f, 1, "trigger"), 1).steps[1].id).toBe("s_trigger");
    const unchanged = setStepName(f, 1, "!!!");
    expect(deriveStepId(unchanged, 1)).toBe(unchanged);
  });

  it("offers the trigger's variables and earlier steps' outputs only", () => {
    const f = flow([{ ...ocr, name: "Texto" }, { id: "c", type: "clipboard", config: { content: "x" } }]);
    expect(offeredVariables(f.steps, 0).map((v) => v.name)).toEqual(["trigger.image_base64", "trigger.timestamp", "trigger.capture_id"]);
    const second = offeredVariables(f.steps, 1);
    expect(second[3]).toEqual({ name: "ocr.output", label: "Texto (el texto extraído)" });
    expect(second).toHaveLength(4);
  });
});

describe("trial-run confirmation", () => {
  const steps: FlowStep[] = [
    ocr,
    { id: "local", type: "ollama", config: { model: "m", prompt: "p", host: "http://127.0.0.1:11434" } },
    { id: "remote", name: "IA remota", type: "ollama", config: { model: "m", prompt: "p", host: "gpu.example.net:11434" } },
    { id: "msg", type: "show_message", config: { message: "x" } },
    { id: "hook", type: "webhook", config: { url: "http://x" } },
  ];
  it.each([
    [1, []],
    [2, []],
    [3, ["remote"]],
    [4, ["remote"]],
    [5, ["remote", "hook"]],
  ])("up to step %i asks for %j", (n, ids) => {
    expect(stepsNeedingConfirmation(steps, n).map((s) => s.id)).toEqual(ids);
  });
  it.each(["webhook", "clipboard", "save_to_disk", "append_to_file", "open_url"] as const)("a %s step asks", (type) => {
    expect(stepsNeedingConfirmation([{ id: "s", type, config: {} }], 1)).toHaveLength(1);
  });
});

describe("saving", () => {
  it("a flow with the placeholder in a header is stored switched off, under the working copy's id", () => {
    const f = flow([ocr, { id: "w", type: "webhook", config: { url: "http://127.0.0.1:9/x", headers: { Authorization: TOKEN_PLACEHOLDER } } }], { flow_id: "  keep  " });
    const saved = flowToSave(f);
    expect([saved.active, saved.flow_id]).toEqual([false, "  keep  "]);
    expect(flowToSave(flow([ocr])).active).toBe(true);
  });

  it("every recipe saves once its model or URL is filled in", () => {
    for (const r of flowRecipes) {
      const f = r.make();
      for (const s of f.steps) {
        if (s.type === "ollama") s.config.model = "llava:7b";
        if (s.type === "webhook") s.config.url = "http://127.0.0.1:8080/hook";
      }
      expect(() => flowToSave(f), r.label).not.toThrow();
    }
  });
});

describe("fields", () => {
  it.each([
    ["flows.noSuchText", "flows.noSuchText"],
    ["resumen_{{trigger.timestamp}}.txt", "resumen_{{trigger.timestamp}}.txt"],
    ['{"texto": "{{step_1.output}}"}', '{"texto": "{{step_1.output}}"}'],
    ["flowEditor.kvName", "Nombre"],
    ["180", "180"],
  ])("placeholder %s shows as %s", (p, shown) => {
    expect(placeholderText(p)).toBe(shown);
  });

  it("key-value rows: the last of a repeated name wins and the earlier row is marked", () => {
    const rows = [
      { name: "X-Id", value: "1" },
      { name: "", value: "ignored" },
      { name: "X-Id", value: "2" },
    ];
    expect(rowsToObject(rows)).toEqual({ "X-Id": "2" });
    expect(repeatedRows(rows)).toEqual([true, false, false]);
  });
});
