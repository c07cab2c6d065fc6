// The agent tools: what an agent may do through the agent server, each with the descriptor the
// server announces and the handler that does the work through the services the window's own
// controls use. Every text here is read by an agent, so it is English whatever the interface
// language; arguments come from outside the program and are checked before use.
import { invoke } from "../ipc";
import { withEnglish } from "../shell/i18n";
import { flowStepCatalog, stepCatalogForAgents, stepDescriptorForAgents } from "../flows/catalog";
import { flowHasPendingTokens, flowSendsDataOut, flowRunBlocker, TOKEN_PLACEHOLDER } from "../flows/masking";
import { normalizeFlow, type FlowDefinition } from "../flows/model";
import { enqueueFlowRun, flowsAvailableForAgents, getFlowRun } from "../flows/service";
import { deleteFlow, loadFlows, upsertFlow } from "../flows/store";
import { AGENT_IMAGE_MAX_WIDTH, captureHost, toAgentImage } from "./captureHost";
import { lienzoTool } from "./lienzoTool";
import { resolveByIdOrName } from "./resolve";

export type ToolArgs = Record<string, unknown>;

export interface AgentTool {
  name: string;
  description: string;
  inputSchema: { type: "object"; properties: Record<string, unknown>; required?: string[] };
  handler(args: ToolArgs): Promise<unknown>;
}

export interface McpToolDescriptor {
  name: string;
  description: string;
  inputSchema: AgentTool["inputSchema"];
}

// ---- argument readers ----------------------------------------------------------------------------

// A reference an agent wrote: text as it is, a number written as text, nothing when absent.
export function textArg(args: ToolArgs, name: string): string | undefined {
  const v = args[name];
  if (v === undefined || v === null) return undefined;
  if (typeof v === "string") return v;
  if (typeof v === "number" && Number.isFinite(v)) return String(v);
  throw new Error(`\`${name}\` must be a string.`);
}

// ---- flows ---------------------------------------------------------------------------------------

const FLOWS_OFF =
  "Flows are turned off in the app (Preferences → Extras). Ask the user to enable them; the flow_* tools are unavailable until then.";

function checkFlowsGate(): void {
  if (!flowsAvailableForAgents()) throw new Error(FLOWS_OFF);
}

async function findFlow(reference: string, exact: boolean): Promise<FlowDefinition> {
  const flows = await loadFlows();
  const items = flows.map((f) => ({ id: f.flow_id, name: f.name, flow: f }));
  return resolveByIdOrName(items, reference, "flow", exact).flow;
}

function stepsCatalog(type: string) {
  if (type !== "") {
    const entry = flowStepCatalog.find((e) => e.type === type);
    if (!entry) throw new Error(`unknown step type: ${type}. Available: ${flowStepCatalog.map((e) => e.type).join(", ")}.`);
    return stepDescriptorForAgents(entry);
  }
  return {
    steps: stepCatalogForAgents(),
    variables: {
      trigger: ["trigger.image_base64", "trigger.timestamp", "trigger.capture_id"],
      step_output: "{{<step_id>.output}} — the text output of an EARLIER step (never a later one).",
    },
    note: "`trigger.image_base64` is the capture as a data-URL PNG. The `ollama` step takes the image via its `image` field, not inside the prompt.",
    flow_shape:
      'Save with flow_save: { name, description?, active, trigger: { type: "auto"|"manual" }, steps: [{ id, name?, type, config }] }. Steps run in order; a step\'s config strings may reference {{trigger.*}} and earlier {{step_id.output}}.',
  };
}

async function flowSave(args: ToolArgs) {
  checkFlowsGate();
  let raw: unknown = args.flow;
  if (typeof raw === "string") {
    try {
      raw = JSON.parse(raw);
    } catch {
      throw new Error("`flow` must be a JSON object or a valid JSON string.");
    }
  } else if (raw === null || typeof raw !== "object" || Array.isArray(raw)) {
    throw new Error("`flow` is required (a flow object or JSON string).");
  }
  let flow = withEnglish(() => normalizeFlow(raw));
  const pending = flowHasPendingTokens(flow);
  const outward = flow.active && flowSendsDataOut(flow);
  if (pending || outward) flow = { ...flow, active: false };
  await loadFlows();
  const action = await upsertFlow(flow);
  const note = pending
    ? `saved inactive: fill the ${TOKEN_PLACEHOLDER} placeholders, then save again with active:true`
    : outward
      ? "saved inactive: flows that send data out or write to disk must be turned on by the user in Flows (ask them to do it)"
      : undefined;
  return { flow_id: flow.flow_id, name: flow.name, action, ...(note ? { note } : {}) };
}

// ---- the tool list -------------------------------------------------------------------------------

const noProperties = { type: "object" as const, properties: {} };

export const agentTools: readonly AgentTool[] = [
  {
    name: "flow_list",
    description:
      "List the saved flows (automations that run after a screen capture). Returns each flow's id, name, description, active state, trigger (auto|manual) and step count/types. Use flow_get for the full definition.",
    inputSchema: noProperties,
    async handler() {
      checkFlowsGate();
      const flows = await loadFlows();
      return flows.map((f) => ({
        flow_id: f.flow_id,
        name: f.name,
        description: f.description ?? "",
        active: f.active,
        trigger: f.trigger.type,
        steps: f.steps.length,
        step_types: f.steps.map((s) => s.type),
      }));
    },
  },
  {
    name: "flow_get",
    description:
      "Get the full JSON definition of one flow (to read or edit it). Resolve by id or name; ambiguous names are rejected. Edit the returned object and pass it back to flow_save (keep flow_id to update in place).",
    inputSchema: { type: "object", properties: { flow: { type: "string", description: "Flow id or name." } }, required: ["flow"] },
    async handler(args) {
      checkFlowsGate();
      return findFlow(textArg(args, "flow") ?? "", false);
    },
  },
  {
    name: "flow_steps_catalog",
    description:
      "Discover the step vocabulary for authoring flows: every step type with its config fields (key, type, required, defaults) and what it outputs, plus the trigger variables available to all steps. Call this before building a flow with flow_save.",
    inputSchema: {
      type: "object",
      properties: { type: { type: "string", description: 'Optional: a single step type to describe (e.g. "ollama").' } },
    },
    async handler(args) {
      checkFlowsGate();
      const type = (textArg(args, "type") ?? "").trim();
      return withEnglish(() => stepsCatalog(type));
    },
  },
  {
    name: "flow_save",
    description:
      "Create or update a flow from its JSON definition. Validated like the visual editor (unknown step types, forward/unknown variable refs and missing required fields are rejected with a clear message). If flow_id matches an existing flow it is updated in place, otherwise a new flow is created. Pass `flow` as an object or a JSON string. Flows that write to disk or send data out (webhook, open_url, remote ollama) are saved off; only the user can turn them on.",
    inputSchema: {
      type: "object",
      properties: {
        flow: {
          type: ["object", "string"],
          description:
            "The flow definition (see flow_steps_catalog → flow_shape), either as an object or as a JSON string. Include flow_id to update an existing flow.",
        },
      },
      required: ["flow"],
    },
    handler: flowSave,
  },
  {
    name: "flow_delete",
    description: "Delete a flow by EXACT id or EXACT name (no partial matches; ambiguous names are rejected). This is permanent.",
    inputSchema: { type: "object", properties: { flow: { type: "string", description: "Exact flow id or exact name." } }, required: ["flow"] },
    async handler(args) {
      checkFlowsGate();
      const flow = await findFlow(textArg(args, "flow") ?? "", true);
      await deleteFlow(flow.flow_id);
      return { deleted: { flow_id: flow.flow_id, name: flow.name } };
    },
  },
  {
    name: "flow_run",
    description:
      "Run a flow on a capture. Uses the latest capture unless captureId is given (annotations are baked in, like a manual run). Returns immediately with a runId — flows can take a while, so poll flow_run_status for the result. The app must be running. Inactive flows are refused.",
    inputSchema: {
      type: "object",
      properties: {
        flow: { type: "string", description: "Flow id or name." },
        captureId: { type: "string", description: "Capture id to run on; omit for the most recent capture." },
      },
      required: ["flow"],
    },
    async handler(args) {
      checkFlowsGate();
      const flow = await findFlow(textArg(args, "flow") ?? "", false);
      const blocked = flowRunBlocker(flow);
      if (blocked) throw new Error(blocked);
      const captureId = captureHost.resolveId(textArg(args, "captureId"));
      const trigger = await captureHost.triggerFor(captureId);
      const run = enqueueFlowRun(flow, trigger);
      return { runId: run.runId, status: run.status, flowName: run.flowName, captureId: run.captureId, totalSteps: run.totalSteps };
    },
  },
  {
    name: "flow_run_status",
    description:
      "Get the status of a flow run by its runId (from flow_run): status (queued|running|done|error|canceled), current step, last output and error. Run history is bounded, so query soon after starting.",
    inputSchema: { type: "object", properties: { runId: { type: "string", description: "The runId returned by flow_run." } }, required: ["runId"] },
    async handler(args) {
      checkFlowsGate();
      const runId = (textArg(args, "runId") ?? "").trim();
      const run = runId === "" ? undefined : getFlowRun(runId);
      if (!run) throw new Error(`unknown runId: ${runId === "" ? "(missing)" : runId} (it may have expired from the run history).`);
      return { ...run };
    },
  },
  {
    name: "capture",
    description:
      "Take a screenshot of the primary monitor and add it to the app's capture history. Returns the new capture's id and pixel dimensions; set include_image to also get the picture. Use the id with ocr, capture_get or flow_run.",
    inputSchema: {
      type: "object",
      properties: {
        include_image: {
          type: "boolean",
          description: `Also return the screenshot as an image (PNG, max ${AGENT_IMAGE_MAX_WIDTH}px wide). Default false: images cost many tokens.`,
        },
      },
    },
    async handler(args) {
      const shot = await captureHost.take();
      if (args.include_image === true) {
        const image = await toAgentImage((await captureHost.triggerFor(shot.captureId)).image);
        if (image) return { ...shot, _image: image };
      }
      return shot;
    },
  },
  {
    name: "capture_get",
    description: `Get a capture from the history as an image (annotations included, PNG, max ${AGENT_IMAGE_MAX_WIDTH}px wide). Latest capture unless captureId is given.`,
    inputSchema: { type: "object", properties: { captureId: { type: "string", description: "Capture id; omit for the most recent capture." } } },
    async handler(args) {
      const captureId = captureHost.resolveId(textArg(args, "captureId"));
      const image = await toAgentImage((await captureHost.triggerFor(captureId)).image);
      if (!image) throw new Error("could not read the capture image.");
      return { captureId, _image: image };
    },
  },
  {
    name: "ocr",
    description:
      "Extract text from a capture using the OS-native OCR engine. Uses the latest capture unless captureId is given. Returns the recognized text.",
    inputSchema: { type: "object", properties: { captureId: { type: "string", description: "Capture id to OCR; omit for the most recent capture." } } },
    async handler(args) {
      const captureId = captureHost.resolveId(textArg(args, "captureId"));
      const { image } = await captureHost.triggerFor(captureId);
      const text = await invoke<string>("native_ocr", { dataUrl: image });
      return { captureId, text: typeof text === "string" ? text : "" };
    },
  },
  lienzoTool,
];

const byName = new Map(agentTools.map((t) => [t.name, t]));

export function agentToolNamed(name: string): AgentTool | undefined {
  return byName.get(name);
}

export function agentToolDescriptors(): McpToolDescriptor[] {
  return agentTools.map(({ name, description, inputSchema }) => ({ name, description, inputSchema }));
}
