import { beforeEach, describe, expect, it } from "vitest";
import { setLanguage } from "../shell/i18n";
import { FlowEngine } from "./engine";
import { normalizeFlow } from "./model";
import { flowRecipes } from "./recipes";

beforeEach(() => setLanguage("es"));

describe("flowRecipes", () => {
  it("the ready recipes validate; those waiting for a model or URL name the missing field", () => {
    const outcome = flowRecipes.map((r) => {
      try {
        normalizeFlow(r.make());
        return "ok";
      } catch (e) {
        return (e as { field?: string }).field;
      }
    });
    expect(outcome).toEqual(["ok", "ok", "model", "url", "url", "ok"]);
  });

  it("are made fresh, in the current language", () => {
    const a = flowRecipes[0].make();
    setLanguage("en");
    const b = flowRecipes[0].make();
    expect(a.flow_id).not.toBe(b.flow_id);
    expect([a.name, b.name]).toEqual(["OCR al portapapeles", "OCR to clipboard"]);
  });

  it("two runs of the text-file recipe within one second write two files", async () => {
    const files = new Set<string>();
    const taken = (p: string) => {
      let n = 1;
      let c = p;
      while (files.has(c)) c = p.replace(".txt", ` (${++n}).txt`);
      files.add(c);
      return c;
    };
    const written: string[] = [];
    const e = new FlowEngine({
      invoke: async <T,>(cmd: string, args: Record<string, unknown>) => {
        if (cmd === "native_ocr") return "texto" as T;
        if (cmd === "unique_path") return taken(String(args.path)) as T;
        if (cmd === "save_text") written.push(String(args.path));
        return null as T;
      },
      openExternalUrl: async () => {},
      defaultFolder: async () => "/pics",
      showMessage: () => {},
    });
    const flow = normalizeFlow(flowRecipes[1].make());
    const trigger = (id: string) => ({ captureId: id, image: "data:image/png;base64,AA", timestamp: "20260102-030405" });
    e.enqueue(flow, trigger("a"));
    e.enqueue(flow, trigger("b"));
    await e.whenIdle();
    expect(written).toEqual(["/pics/ocr_20260102-030405.txt", "/pics/ocr_20260102-030405 (2).txt"]);
  });
});
