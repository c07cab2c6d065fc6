// The six built-in recipes. Each maker builds a new flow every time, named and described in the
// current language at that moment.
import { translate } from "../shell/i18n";
import { FLOW_VERSION, newFlowId, type FlowDefinition, type FlowStep } from "./model";

// A recipe's name key; its description is the same key followed by ".desc".
type RecipeKey = "ocrClipboard" | "ocrFile" | "describeAndCopy" | "webhook" | "googleDoc" | "captureLog";
type RecipeLabel = `flowRecipes.${RecipeKey}`;

export interface FlowRecipe {
  label: RecipeLabel;
  make(): FlowDefinition;
}

const ocrStep = (): FlowStep => ({ id: "ocr", name: translate("flowRecipes.stepOcr"), type: "ocr", config: {} });

function recipe(label: RecipeLabel, trigger: "auto" | "manual", steps: () => FlowStep[]): FlowRecipe {
  return {
    label,
    make: () => ({
      version: FLOW_VERSION,
      flow_id: newFlowId(),
      name: translate(label),
      description: translate(`${label}.desc`),
      active: true,
      trigger: { type: trigger },
      steps: steps(),
    }),
  };
}

export const flowRecipes: readonly FlowRecipe[] = [
  recipe("flowRecipes.ocrClipboard", "manual", () => [
    ocrStep(),
    { id: "copiar", name: translate("flowRecipes.stepCopy"), type: "clipboard", config: { content: "{{ocr.output}}" } },
  ]),
  recipe("flowRecipes.ocrFile", "auto", () => [
    ocrStep(),
    {
      id: "guardar",
      name: translate("flowRecipes.stepSave"),
      type: "save_to_disk",
      config: { filename: "ocr_{{trigger.timestamp}}.txt", content: "{{ocr.output}}" },
    },
  ]),
  recipe("flowRecipes.describeAndCopy", "manual", () => [
    {
      id: "analisis",
      name: translate("flowRecipes.stepAnalyze"),
      type: "ollama",
      config: { model: "", prompt: translate("common.defaultPrompt") },
    },
    { id: "copiar", name: translate("flowRecipes.stepCopy"), type: "clipboard", config: { content: "{{analisis.output}}" } },
  ]),
  recipe("flowRecipes.webhook", "manual", () => [
    ocrStep(),
    {
      id: "enviar",
      name: translate("flowRecipes.stepSend"),
      type: "webhook",
      config: { url: "", method: "POST", payload_format: "multipart", fields: { texto: "{{ocr.output}}" }, include_image: true },
    },
  ]),
  recipe("flowRecipes.googleDoc", "manual", () => [
    ocrStep(),
    {
      id: "enviar",
      name: translate("flowRecipes.stepSend"),
      type: "webhook",
      config: {
        url: "",
        method: "POST",
        payload_format: "json",
        body: '{"image_base64": "{{trigger.image_base64}}", "timestamp": "{{trigger.timestamp}}", "texto": "{{ocr.output}}"}',
      },
    },
  ]),
  recipe("flowRecipes.captureLog", "auto", () => [
    ocrStep(),
    {
      id: "log",
      name: translate("flowRecipes.stepLog"),
      type: "append_to_file",
      config: { filename: "log_capturas.md", content: "## {{trigger.timestamp}}\n\n{{ocr.output}}", separator: "---" },
    },
  ]),
];

// What New flow opens in the editor: a manual flow without steps yet.
export function newFlowDraft(): FlowDefinition {
  return {
    version: FLOW_VERSION,
    flow_id: newFlowId(),
    name: translate("flows.newFlowName"),
    active: true,
    trigger: { type: "manual" },
    steps: [],
  };
}
