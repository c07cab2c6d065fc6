// The eight step types of a flow with their configuration fields, in catalogue order (the order
// of the editor's add buttons and of the agents' catalogue). A step type is one entry here; its
// behaviour lives in steps.ts.
import { hasText, translate } from "../shell/i18n";

export const STEP_TYPES = [
  "ocr",
  "ollama",
  "webhook",
  "clipboard",
  "show_message",
  "open_url",
  "save_to_disk",
  "append_to_file",
] as const;

export type StepType = (typeof STEP_TYPES)[number];

// The order the validator names them in its message.
export const SUPPORTED_ORDER: readonly StepType[] = [
  "ocr",
  "ollama",
  "webhook",
  "clipboard",
  "save_to_disk",
  "append_to_file",
  "show_message",
  "open_url",
];

export type FieldType = "template" | "textarea" | "text" | "number" | "select" | "checkbox" | "model-select" | "headers-map";

export interface FlowStepField {
  key: string;
  label: string;
  type: FieldType;
  required?: boolean;
  default?: unknown;
  options?: readonly { value: string; label: string }[];
  min?: number;
  max?: number;
  step?: number;
  integer?: boolean;
  // A text key, or a literal shown as it is.
  placeholder?: string;
  help?: string;
  visible?: (config: Record<string, unknown>) => boolean;
}

export interface StepTypeEntry {
  type: StepType;
  label: string;
  description: string;
  output: string;
  fields: readonly FlowStepField[];
}

const timeout: FlowStepField = {
  key: "timeout_secs",
  label: "flowSteps.timeout",
  type: "number",
  min: 1,
  max: 3600,
  step: 1,
  integer: true,
  placeholder: "180",
};

const multipart = (c: Record<string, unknown>) => c.payload_format === "multipart";

const folder = (filenamePlaceholder: string): FlowStepField[] => [
  {
    key: "folder",
    label: "flowSteps.save_to_disk.fieldFolder",
    type: "text",
    placeholder: "flowSteps.save_to_disk.fieldFolderPlaceholder",
  },
  {
    key: "filename",
    label: "flowSteps.save_to_disk.fieldFilename",
    type: "template",
    required: true,
    placeholder: filenamePlaceholder,
  },
  { key: "content", label: "flowSteps.save_to_disk.fieldContent", type: "textarea", required: true },
];

const entry = (type: StepType, fields: FlowStepField[]): StepTypeEntry => ({
  type,
  label: `flowSteps.${type}.label`,
  description: `flowSteps.${type}.description`,
  output: `flowSteps.${type}.output`,
  fields,
});

export const flowStepCatalog: readonly StepTypeEntry[] = [
  entry("ocr", [
    {
      key: "on_empty",
      label: "flowSteps.ocr.fieldOnEmpty",
      type: "select",
      default: "stop",
      options: [
        { value: "stop", label: "flowSteps.ocr.onEmptyStop" },
        { value: "continue", label: "flowSteps.ocr.onEmptyContinue" },
      ],
    },
  ]),
  entry("ollama", [
    { key: "model", label: "flowSteps.ollama.fieldModel", type: "model-select", required: true },
    {
      key: "prompt",
      label: "flowSteps.ollama.fieldPrompt",
      type: "textarea",
      required: true,
      help: "flowSteps.ollama.fieldPromptHelp",
    },
    {
      key: "temperature",
      label: "flowSteps.ollama.fieldTemperature",
      type: "number",
      min: 0,
      max: 2,
      step: 0.1,
      placeholder: "flowSteps.ollama.fieldTemperaturePlaceholder",
    },
    {
      key: "host",
      label: "flowSteps.ollama.fieldHost",
      type: "text",
      placeholder: "flowSteps.ollama.fieldHostPlaceholder",
    },
    timeout,
  ]),
  entry("webhook", [
    { key: "url", label: "flowSteps.open_url.fieldUrl", type: "template", required: true },
    {
      key: "method",
      label: "flowSteps.webhook.fieldMethod",
      type: "select",
      default: "POST",
      options: ["POST", "GET", "PUT", "PATCH", "DELETE"].map((m) => ({ value: m, label: `flowSteps.webhook.method${m}` })),
    },
    { key: "headers", label: "flowSteps.webhook.fieldHeaders", type: "headers-map" },
    {
      key: "payload_format",
      label: "flowSteps.webhook.fieldPayloadFormat",
      type: "select",
      default: "json",
      options: [
        { value: "json", label: "flowSteps.webhook.payloadJson" },
        { value: "multipart", label: "flowSteps.webhook.payloadMultipart" },
      ],
      help: "flowSteps.webhook.fieldPayloadFormatHelp",
    },
    {
      key: "body",
      label: "flowSteps.webhook.fieldBody",
      type: "textarea",
      placeholder: '{"texto": "{{step_1.output}}"}',
      visible: (c) => !multipart(c),
    },
    { key: "fields", label: "flowSteps.webhook.fieldFields", type: "headers-map", visible: multipart },
    {
      key: "include_image",
      label: "flowSteps.webhook.fieldIncludeImage",
      type: "checkbox",
      default: true,
      visible: multipart,
    },
    timeout,
  ]),
  entry("clipboard", [{ key: "content", label: "flowSteps.clipboard.fieldContent", type: "textarea", required: true }]),
  entry("show_message", [
    {
      key: "message",
      label: "flowSteps.show_message.fieldMessage",
      type: "textarea",
      required: true,
      placeholder: "flowSteps.show_message.fieldMessagePlaceholder",
    },
  ]),
  entry("open_url", [
    {
      key: "url",
      label: "flowSteps.open_url.fieldUrl",
      type: "template",
      required: true,
      placeholder: "flowSteps.open_url.fieldUrlPlaceholder",
    },
  ]),
  entry("save_to_disk", folder("resumen_{{trigger.timestamp}}.txt")),
  entry("append_to_file", [
    ...folder("log_capturas.md"),
    {
      key: "separator",
      label: "flowSteps.append_to_file.fieldSeparator",
      type: "text",
      placeholder: "flowSteps.append_to_file.fieldSeparatorPlaceholder",
      help: "flowSteps.append_to_file.fieldSeparatorHelp",
    },
  ]),
];

const byType = new Map(flowStepCatalog.map((e) => [e.type, e]));

export function isStepType(v: unknown): v is StepType {
  return typeof v === "string" && byType.has(v as StepType);
}

export function stepTypeEntry(type: StepType): StepTypeEntry {
  return byType.get(type)!;
}

// A catalogue text: the dictionary's, or the key itself when the dictionary lacks it (a literal
// placeholder, or a key an agent reads before its text exists).
export function catalogText(key: string): string {
  return hasText(key) ? translate(key) : key;
}

export function stepLabel(type: StepType): string {
  return catalogText(stepTypeEntry(type).label);
}

// The configuration of a new step: exactly the defaults of its type.
export function defaultStepConfig(type: StepType): Record<string, unknown> {
  const config: Record<string, unknown> = {};
  for (const f of stepTypeEntry(type).fields) {
    if (f.default !== undefined) config[f.key] = f.default;
  }
  return config;
}

export function fieldVisible(field: FlowStepField, config: Record<string, unknown>): boolean {
  return !field.visible || field.visible(config);
}

// What agents read of one step type: its texts and fields, texts resolved in the current language
// (agents call it under English). Template-like fields are the ones that take {{variables}}.
const VARIABLE_FIELDS: ReadonlySet<FieldType> = new Set(["template", "textarea", "headers-map"]);

export function stepDescriptorForAgents(e: StepTypeEntry) {
  return {
    type: e.type,
    name: catalogText(e.label),
    description: catalogText(e.description),
    output: catalogText(e.output),
    fields: e.fields.map((f) => ({
      key: f.key,
      type: f.type,
      required: !!f.required,
      accepts_variables: VARIABLE_FIELDS.has(f.type),
      ...(f.default !== undefined ? { default: f.default } : {}),
      ...(f.options ? { options: f.options.map((o) => o.value) } : {}),
      label: catalogText(f.label),
      ...(f.help ? { help: catalogText(f.help) } : {}),
    })),
  };
}

export function stepCatalogForAgents() {
  return flowStepCatalog.map(stepDescriptorForAgents);
}
