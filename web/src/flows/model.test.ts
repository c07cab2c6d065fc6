import { beforeEach, describe, expect, it } from "vitest";
import { setLanguage } from "../shell/i18n";
import { FlowValidationError, normalizeFlow, renameStepRefs, repairNumberFields, stepIdFromName, uniqueStepId } from "./model";

const flow = (steps: unknown[], extra: Record<string, unknown> = {}) => ({
  name: " Mi flow ",
  trigger: { type: "manual" },
  steps,
  ...extra,
});

describe("normalizeFlow messages", () => {
  beforeEach(() => setLanguage("es"));

  const cases: [string, unknown, string, number | undefined, string | undefined][] = [
    ["not an object", [1], "El JSON no es un flow (se esperaba un objeto).", undefined, undefined],
    ["no name", { name: "  ", trigger: { type: "auto" }, steps: [] }, "El flow no tiene nombre (`name`).", undefined, undefined],
    ["bad trigger", { name: "A", trigger: { type: "x" }, steps: [] }, '«A»: trigger.type debe ser "auto" o "manual".', undefined, undefined],
    ["no steps", { name: "A", trigger: { type: "auto" }, steps: [] }, "«A»: el flow no tiene steps.", undefined, undefined],
    [
      "unknown type",
      flow([{ type: "ocr" }, {}]),
      '«Mi flow», step 2: tipo desconocido "undefined". Soportados: ocr, ollama, webhook, clipboard, save_to_disk, append_to_file, show_message, open_url.',
      1,
      undefined,
    ],
    ["duplicate id", flow([{ id: "ocr", type: "ocr" }, { id: " ocr ", type: "ocr" }]), '«Mi flow»: id de step repetido "ocr".', 1, undefined],
    [
      "missing field, unnamed step",
      flow([{ type: "clipboard", config: { content: "  " } }]),
      "«Mi flow», paso 1 (Copiar al portapapeles): falta «Contenido» (`config.content`).",
      0,
      "content",
    ],
    [
      "missing field, named step",
      flow([{ type: "webhook", name: " Subir ", config: {} }]),
      "«Mi flow», paso 1 «Subir» (Enviar a webhook): falta «URL» (`config.url`).",
      0,
      "url",
    ],
    [
      "bad integer",
      flow([{ type: "webhook", config: { url: "http://x", timeout_secs: 2.5 } }]),
      "«Mi flow», paso 1 (Enviar a webhook): «Timeout (segundos)» (`config.timeout_secs`) = 2.5 tiene que ser un entero entre 1–3600.",
      0,
      "timeout_secs",
    ],
    [
      "bad number",
      flow([{ type: "ollama", config: { model: "m", prompt: "p", temperature: "1" } }]),
      '«Mi flow», paso 1 (Analizar con IA (Ollama)): «Temperatura» (`config.temperature`) = "1" tiene que ser un número entre 0–2.',
      0,
      "temperature",
    ],
    [
      "variable of a later step",
      flow([
        { type: "clipboard", config: { content: "{{ocr.output}}" } },
        { id: "ocr", type: "ocr" },
      ]),
      "«Mi flow», paso 1 (Copiar al portapapeles): la variable {{ocr.output}} no existe o es de un paso posterior. Disponibles ahí: trigger.image_base64, trigger.timestamp, trigger.capture_id.",
      0,
      undefined,
    ],
  ];

  it.each(cases.map((c, i) => [i, ...c] as const))("%i %s", (_i, _name, input, message, stepIndex, field) => {
    let thrown: unknown;
    try {
      normalizeFlow(input);
    } catch (e) {
      thrown = e;
    }
    expect(thrown).toBeInstanceOf(Error);
    expect((thrown as Error).message).toBe(message);
    if (stepIndex === undefined) {
      expect(thrown).not.toBeInstanceOf(FlowValidationError);
    } else {
      expect((thrown as FlowValidationError).stepIndex).toBe(stepIndex);
      expect((thrown as FlowValidationError).field).toBe(field);
    }
  });

  it("speaks English under the English language", () => {
    setLanguage("en");
    expect(() => normalizeFlow({ name: "A", trigger: { type: "auto" }, steps: [] })).toThrow("«A»: the flow has no steps.");
  });
});

describe("normalizeFlow results", () => {
  it("fills ids, keeps known members in order and drops the rest", () => {
    const f = normalizeFlow({
      extra: 1,
      steps: [{ type: "ocr", name: "  ", junk: true }, { type: "clipboard", id: " copy ", config: { content: "{{ step_1.output }}", more: { a: 1 } } }, { type: "ocr", config: [] }],
      trigger: { type: "auto", other: 1 },
      active: "true",
      name: "X",
      flow_id: " keep ",
      version: 7,
    });
    expect(Object.keys(f)).toEqual(["version", "flow_id", "name", "active", "trigger", "steps"]);
    expect(f.version).toBe("1.0");
    expect(f.flow_id).toBe(" keep ");
    expect(f.active).toBe(false);
    expect(f.trigger).toEqual({ type: "auto" });
    expect(f.steps.map((s) => s.id)).toEqual(["step_1", "copy", "step_3"]);
    expect(f.steps[0]).toEqual({ id: "step_1", type: "ocr", config: {} });
    expect(f.steps[1].config).toEqual({ content: "{{ step_1.output }}", more: { a: 1 } });
  });

  it.each([
    [{ flow_id: "  " }, true],
    [{}, true],
    [{ flow_id: "abc" }, false],
  ])("%# gives a new id only when missing or blank", (extra, fresh) => {
    const f = normalizeFlow(flow([{ type: "ocr" }], extra));
    if (fresh) expect(f.flow_id.trim()).not.toBe("");
    else expect(f.flow_id).toBe("abc");
  });

  it("passes a multipart webhook without a body and empty number fields", () => {
    expect(() =>
      normalizeFlow(flow([{ type: "webhook", config: { url: "http://x", payload_format: "multipart", body: "", timeout_secs: "" } }])),
    ).not.toThrow();
    expect(() => normalizeFlow(flow([{ type: "webhook", config: { url: "", payload_format: "json" } }]))).toThrow();
  });

  it.each([0, 3601, 2.5])("refuses a time limit of %s", (v) => {
    expect(() => normalizeFlow(flow([{ type: "webhook", config: { url: "u", timeout_secs: v } }]))).toThrow(FlowValidationError);
  });
});

describe("repairNumberFields", () => {
  it("clamps, rounds and drops stored numbers", () => {
    const r = repairNumberFields(
      flow([{ type: "webhook", config: { url: "u", timeout_secs: 5000 } }, { type: "ollama", config: { timeout_secs: 2.5, temperature: "x" } }]),
    ) as { steps: { config: Record<string, unknown> }[] };
    expect(r.steps[0].config.timeout_secs).toBe(3600);
    expect(r.steps[1].config).toEqual({ timeout_secs: 3 });
  });
});

describe("step ids", () => {
  it.each([
    ["Resumen en Español", "resumen_en_espanol"],
    ["2 pasos", "s_2_pasos"],
    ["trigger", "s_trigger"],
    ["  ¡!  ", ""],
  ])("stepIdFromName(%s)", (name, id) => expect(stepIdFromName(name)).toBe(id));

  it("uniqueStepId skips its own index", () => {
    const steps = [{ id: "a" }, { id: "a_2" }, { id: "b" }];
    expect(uniqueStepId("a", steps, 0)).toBe("a");
    expect(uniqueStepId("a", steps, 2)).toBe("a_3");
  });

  it("renameStepRefs rewrites references in nested objects, not arrays", () => {
    const out = renameStepRefs(
      [{ id: "x", type: "clipboard", config: { content: "{{ old.output }} {{old.outputs}}", h: { v: "{{old.output}}" }, a: ["{{old.output}}"] } }],
      "old",
      "new",
    );
    expect(out[0].config).toEqual({ content: "{{new.output}} {{old.outputs}}", h: { v: "{{new.output}}" }, a: ["{{old.output}}"] });
  });
});
