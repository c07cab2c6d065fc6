// What each step type does: the native command or shell facility it calls and the output text
// it hands on to the following steps.
import { translate } from "../shell/i18n";
import { joinPath } from "../shell/settings";
import type { FlowStep } from "./model";
import { expandVars, isImageOnlyTemplate, resolveFlowFolder, sanitizeFileName, stepTimeoutSecs } from "./helpers";
import { isPlainObject, variablesIn } from "./variables";

// The trigger as the engine hands it to the steps: timestamp already written as YYYYMMDD-HHMMSS.
export interface FlowTrigger {
  captureId: string;
  image: string;
  timestamp: string;
}

// The outside world of the steps; the application's is in ports.ts.
export interface FlowPorts {
  invoke<T = unknown>(cmd: string, args: Record<string, unknown>): Promise<T>;
  openExternalUrl(url: string): Promise<unknown>;
  defaultFolder(): Promise<string>;
  showMessage(text: string): void;
}

export interface StepContext {
  trigger: FlowTrigger;
  outputs: Map<string, string>;
}

export function contextValues(ctx: StepContext): Map<string, string> {
  const values = new Map<string, string>([
    ["trigger.image_base64", ctx.trigger.image],
    ["trigger.timestamp", ctx.trigger.timestamp],
    ["trigger.capture_id", ctx.trigger.captureId],
  ]);
  for (const [id, out] of ctx.outputs) values.set(`${id}.output`, out);
  return values;
}

function text(config: Record<string, unknown>, key: string): string {
  const v = config[key];
  return typeof v === "string" ? v : "";
}

function expandedMap(value: unknown, values: Map<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  if (!isPlainObject(value)) return out;
  for (const [k, v] of Object.entries(value)) if (typeof v === "string") out[k] = expandVars(v, values);
  return out;
}

interface HttpRequestResult {
  status: number;
  body: string;
  truncated: boolean;
  limitKb: number;
}

// Absolute, local and without ".." components (the native rule refuses anything else).
function acceptedPath(path: string): boolean {
  return path.startsWith("/") && !/^[/\\]{2}/.test(path) && !path.split(/[/\\]/).includes("..");
}

async function filePath(step: FlowStep, values: Map<string, string>, ports: FlowPorts): Promise<string> {
  const folder = await resolveFlowFolder(text(step.config, "folder").trim(), () => ports.defaultFolder());
  const name = sanitizeFileName(expandVars(text(step.config, "filename"), values));
  return joinPath(folder, name);
}

export async function runStep(step: FlowStep, ctx: StepContext, ports: FlowPorts): Promise<string> {
  const c = step.config;
  const values = contextValues(ctx);
  const image = ctx.trigger.image;
  switch (step.type) {
    case "ocr": {
      const r = await ports.invoke<string | null>("native_ocr", { dataUrl: image });
      return typeof r === "string" ? r : "";
    }
    case "ollama": {
      const imageTemplate = text(c, "image");
      const args: Record<string, unknown> = {
        model: text(c, "model"),
        prompt: expandVars(text(c, "prompt"), values),
        dataUrl: expandVars(imageTemplate !== "" ? imageTemplate : "{{trigger.image_base64}}", values),
      };
      const host = text(c, "host").trim();
      if (host !== "") args.host = host;
      if (typeof c.temperature === "number") args.temperature = c.temperature;
      const r = await ports.invoke<string | null>("ollama_describe", args);
      return typeof r === "string" ? r : "";
    }
    case "webhook": {
      const args: Record<string, unknown> = {
        url: expandVars(text(c, "url"), values),
        headers: expandedMap(c.headers, values),
        timeoutSecs: stepTimeoutSecs(c),
      };
      if (text(c, "method") !== "") args.method = text(c, "method");
      if (c.payload_format === "multipart") {
        args.multipartFields = expandedMap(c.fields, values);
        if (c.include_image !== false) args.multipartImage = image;
      } else if (text(c, "body") !== "") {
        args.body = expandVars(text(c, "body"), values, true);
      }
      const r = await ports.invoke<HttpRequestResult>("flow_http_request", args);
      return r.truncated ? `${r.body}\n\n${translate("flowEngine.responseTruncated", { kb: r.limitKb })}` : r.body;
    }
    case "clipboard": {
      const content = text(c, "content");
      if (isImageOnlyTemplate(content)) {
        await ports.invoke("copy_image", { dataUrl: image });
        return image;
      }
      const out = expandVars(content, values);
      await ports.invoke("copy_text", { text: out });
      return out;
    }
    case "show_message": {
      const msg = expandVars(text(c, "message"), values);
      ports.showMessage(msg);
      return msg;
    }
    case "open_url": {
      const url = expandVars(text(c, "url"), values).trim();
      if (!/^https?:\/\//i.test(url)) throw new Error(translate("flowEngine.badUrl", { url: url.slice(0, 80) }));
      await ports.openExternalUrl(url);
      return url;
    }
    case "save_to_disk": {
      let path = await filePath(step, values, ports);
      // A name made from the trigger's time stamp repeats for two captures within one second:
      // the later run takes a free name instead of replacing the earlier run's file.
      // Only for a path the native path rule will accept: the reservation creates folders.
      let reserved = false;
      if (variablesIn(text(c, "filename")).includes("trigger.timestamp") && acceptedPath(path)) {
        path = await ports.invoke<string>("unique_path", { path, reserve: true });
        reserved = true;
      }
      const content = text(c, "content");
      try {
        if (isImageOnlyTemplate(content)) await ports.invoke("save_flow_image", { path, dataUrl: image });
        else await ports.invoke("save_text", { path, content: expandVars(content, values) });
      } catch (e) {
        // A failed write leaves no empty reserved file behind (the release removes only an
        // empty regular file, never one with content).
        if (reserved) await ports.invoke("release_indexed_path", { path }).catch(() => undefined);
        throw e;
      }
      return path;
    }
    case "append_to_file": {
      const path = await filePath(step, values, ports);
      const sep = text(c, "separator");
      await ports.invoke("append_text", {
        path,
        content: expandVars(text(c, "content"), values),
        separator: sep !== "" ? `\n${sep}\n` : "\n",
      });
      return path;
    }
  }
}
