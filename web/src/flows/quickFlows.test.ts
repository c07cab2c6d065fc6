import { beforeEach, describe, expect, it } from "vitest";
import { setLanguage } from "../shell/i18n";
import type { FlowRun } from "./engine";
import { TOKEN_PLACEHOLDER } from "./masking";
import type { FlowDefinition } from "./model";
import { MARK_SIGN, activeAutoFlowCount, keepActiveRuns, manualFlowsOffered, runDetail, runFlowOnCapture, runMark } from "./quickFlows";

beforeEach(() => setLanguage("es"));

function flow(id: string, trigger: "auto" | "manual", active: boolean, url = "http://127.0.0.1:1/x"): FlowDefinition {
  return {
    version: "1.0", flow_id: id, name: id, active, trigger: { type: trigger },
    steps: [{ id: "w", type: "webhook", config: { url } }],
  };
}

function run(status: FlowRun["status"], over: Partial<FlowRun> = {}): FlowRun {
  return { runId: `r-${status}`, flowId: "f", flowName: "F", captureId: "c", status, currentStep: 1, totalSteps: 2, error: "", lastOutput: "", ...over };
}

describe("quick flows", () => {
  it("offers runnable manual flows; the switch counts active automatic flows, pending tokens too", () => {
    const flows = [
      flow("m-ok", "manual", true),
      flow("m-off", "manual", false),
      flow("m-token", "manual", true, `http://127.0.0.1:1/${TOKEN_PLACEHOLDER}`),
      flow("a-ok", "auto", true),
      flow("a-token", "auto", true, `http://127.0.0.1:1/${TOKEN_PLACEHOLDER}`),
      flow("a-off", "auto", false),
    ];
    expect(manualFlowsOffered(flows).map((f) => f.flow_id)).toEqual(["m-ok"]);
    expect(activeAutoFlowCount(flows)).toBe(2);
  });

  it.each([
    ["queued", {}, "⏳", "", ""],
    ["done", { lastOutput: "salida" }, "✓", "terminó bien", "salida"],
    ["done", { note: "Sin texto", lastOutput: "" }, "∅", "terminó antes, sin error", "Sin texto"],
    ["error", { error: "Paso 2 de 2 (Enviar a webhook): HTTP 500", lastOutput: "texto" }, "⚠", "falló", "Paso 2 de 2 (Enviar a webhook): HTTP 500"],
    ["canceled", {}, "⊘", "cancelado", ""],
  ] as const)("a %s run %j shows %s", (status, over, mark, statusText, content) => {
    const r = run(status, over);
    const m = runMark(r);
    expect(m === "running" ? "spinner" : MARK_SIGN[m]).toBe(mark);
    if (status !== "queued") expect(runDetail(r)).toEqual({ status: statusText, content });
  });

  it("clear keeps only the runs still going", () => {
    const runs = [run("running"), run("done"), run("error"), run("queued")];
    expect(keepActiveRuns(runs).map((r) => r.status)).toEqual(["running", "queued"]);
  });

  it("a manual run sends the composited capture; a failed composite queues nothing", async () => {
    const queued: unknown[] = [];
    const errors: string[] = [];
    const deps = {
      composite: async (c: { image: string }) => (c.image === "bad" ? Promise.reject(new Error("sin blur")) : `${c.image}+marcas`),
      enqueue: (f: FlowDefinition, t: unknown) => (queued.push([f.flow_id, t]), run("queued")),
      showError: (t: string) => errors.push(t),
      now: () => new Date(2026, 0, 2, 3, 4, 5),
    };
    await runFlowOnCapture(flow("m", "manual", true), { id: "c1", image: "img", annotations: [] }, deps);
    await runFlowOnCapture(flow("m", "manual", true), { id: "c2", image: "bad", annotations: [] }, deps);
    expect(queued).toEqual([["m", { captureId: "c1", image: "img+marcas", timestamp: "20260102-030405" }]]);
    expect(errors).toEqual(["sin blur"]);
  });
});
