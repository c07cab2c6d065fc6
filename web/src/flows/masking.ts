// What may leave the program or sit in a file in clear: export masking of secret-looking values,
// and the predicates that decide whether a flow may run.
import type { FlowDefinition } from "./model";
import { isPlainObject, textsIn, variablePattern } from "./variables";

export const TOKEN_PLACEHOLDER = "[INGRESA_TU_TOKEN_ACA]";

const SECRET_NAME = /authorization|token|secret|password|api[-_]?key|^key$/i;
const SECRET_QUERY_NAMES = new Set(["sig", "signature", "code", "auth", "access_token", "access-token", "accesstoken"]);

// Hosts of incoming webhooks whose whole path is the secret (and their sub-domains).
const WEBHOOK_HOSTS = [
  "hooks.slack.com",
  "discord.com",
  "discordapp.com",
  "hooks.zapier.com",
  "make.com",
  "integromat.com",
  "outlook.office.com",
  "webhook.office.com",
  "webhook.site",
  "maker.ifttt.com",
];

export function isSecretName(name: string): boolean {
  return SECRET_NAME.test(name);
}

function looksLikeToken(s: string): boolean {
  return s.length >= 20 && /[A-Za-z]/.test(s) && /[0-9]/.test(s) && /^[A-Za-z0-9_.~%-]+$/.test(s);
}

function isWebhookHost(host: string): boolean {
  const h = host.toLowerCase().replace(/\.$/, "");
  return WEBHOOK_HOSTS.some((w) => h === w || h.endsWith(`.${w}`));
}

// Only variables (and white space): a reference to another value, not a secret itself.
function onlyVariables(s: string): boolean {
  return s.includes("{{") && s.replace(variablePattern(), "").trim() === "";
}

function maskPath(path: string): { path: string; changed: boolean } {
  let changed = false;
  const segments = path.split("/").map((seg) => {
    if (!looksLikeToken(seg)) return seg;
    changed = true;
    return TOKEN_PLACEHOLDER;
  });
  return { path: segments.join("/"), changed };
}

function maskQuery(query: string): { query: string; changed: boolean } {
  let changed = false;
  const items = query.split("&").map((item) => {
    const parts = item.split("=");
    const name = parts[0];
    const value = parts.length > 1 ? parts[1] : "";
    if (value === "" || onlyVariables(value)) return item;
    if (isSecretName(name) || SECRET_QUERY_NAMES.has(name.toLowerCase()) || looksLikeToken(value)) {
      changed = true;
      return `${name}=${TOKEN_PLACEHOLDER}`;
    }
    return item;
  });
  return { query: items.join("&"), changed };
}

function splitRest(rest: string): { path: string; query: string | null; fragment: string } {
  const hash = rest.indexOf("#");
  const fragment = hash >= 0 ? rest.slice(hash) : "";
  const beforeHash = hash >= 0 ? rest.slice(0, hash) : rest;
  const q = beforeHash.indexOf("?");
  return q >= 0
    ? { path: beforeHash.slice(0, q), query: beforeHash.slice(q + 1), fragment }
    : { path: beforeHash, query: null, fragment };
}

// A URL built with variables cannot be parsed as it stands; its literal parts can still hold a
// token (a key in the query beside a "{{...}}" value), so they are masked by the same rules on
// the text itself. Variables are kept: they are references, not secrets.
function maskTemplatedUrl(text: string): string {
  const m = /^([A-Za-z][A-Za-z0-9+.-]*:\/\/)([^/?#]*)([\s\S]*)$/.exec(text.trim());
  let origin = "";
  let rest = text;
  let changed = false;
  if (m) {
    let authority = m[2];
    const at = authority.lastIndexOf("@");
    if (at >= 0 && !onlyVariables(authority.slice(0, at))) {
      authority = authority.slice(at + 1);
      changed = true;
    }
    origin = m[1] + authority;
    rest = m[3];
    const host = authority.replace(/:\d*$/, "");
    if (!host.includes("{{") && isWebhookHost(host)) return `${origin}/${TOKEN_PLACEHOLDER}`;
  }
  const parts = splitRest(rest);
  const p = maskPath(parts.path);
  const q = parts.query !== null ? maskQuery(parts.query) : null;
  changed = changed || p.changed || !!q?.changed;
  if (!changed) return text;
  return origin + p.path + (q ? `?${q.query}` : "") + parts.fragment;
}

export function maskSecretUrl(text: string): string {
  const trimmed = text.trim();
  if (trimmed.includes("{{")) return maskTemplatedUrl(text);
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return text;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return text;
  const origin = `${url.protocol}//${url.host}`;
  if (isWebhookHost(url.hostname)) return `${origin}/${TOKEN_PLACEHOLDER}`;
  let changed = url.username !== "" || url.password !== "";
  const p = maskPath(url.pathname);
  const query = url.search.startsWith("?") ? url.search.slice(1) : null;
  const q = query !== null && url.search !== "" ? maskQuery(query) : null;
  changed = changed || p.changed || !!q?.changed;
  if (!changed) return text;
  return origin + p.path + (q ? `?${q.query}` : "") + url.hash;
}

export function maskHost(text: string): string {
  if (/^[A-Za-z][A-Za-z0-9+.-]*:\/\//.test(text)) return maskSecretUrl(text);
  const at = text.lastIndexOf("@");
  return at >= 0 ? text.slice(at + 1) : text;
}

// The masked form of one config member's value, or the value itself. Objects are walked by the
// caller. The same rule decides what is sealed in flows.json: whatever export would change.
export function maskMember(name: string, value: unknown): unknown {
  if (typeof value !== "string") return value;
  if (isSecretName(name)) return value.trim() !== "" ? TOKEN_PLACEHOLDER : value;
  if (name === "url") return maskSecretUrl(value);
  if (name === "host") return maskHost(value);
  return value;
}

// Walks a config: every text member that `change` alters is replaced; objects (not arrays) are
// walked the same way.
export function mapMaskable(
  config: Record<string, unknown>,
  change: (name: string, value: string) => string,
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(config)) {
    if (typeof v === "string") out[k] = maskMember(k, v) !== v ? change(k, v) : v;
    else if (isPlainObject(v)) out[k] = mapMaskable(v, change);
    else out[k] = v;
  }
  return out;
}

export function maskConfig(config: Record<string, unknown>): Record<string, unknown> {
  return mapMaskable(config, (k, v) => maskMember(k, v) as string);
}

export function maskFlow(flow: FlowDefinition): FlowDefinition {
  return { ...flow, steps: flow.steps.map((s) => ({ ...s, config: maskConfig(s.config) })) };
}

export function exportFlowJson(flow: FlowDefinition): string {
  return JSON.stringify(maskFlow(flow), null, 2);
}

// Any text that may hold a secret of a flow, masked: for error texts and logs.
export function maskSecretsInText(text: string, flow: FlowDefinition): string {
  let out = text;
  for (const step of flow.steps) {
    mapMaskable(step.config, (k, v) => {
      const masked = maskMember(k, v) as string;
      if (v.trim().length >= 4 && out.includes(v)) out = out.split(v).join(masked);
      // A server may quote only the credential of "Bearer <credential>": each long word of a
      // secret value is hidden on its own too.
      if (isSecretName(k)) {
        for (const word of v.split(/\s+/)) {
          if (word.length >= 8 && out.includes(word)) out = out.split(word).join(TOKEN_PLACEHOLDER);
        }
      }
      return masked;
    });
  }
  return out;
}

export function flowHasPendingTokens(flow: FlowDefinition): boolean {
  return flow.steps.some((s) => textsIn(s.config).some((t) => t.includes(TOKEN_PLACEHOLDER)));
}

export function isLocalHost(text: string): boolean {
  const withScheme = /^[A-Za-z]+:\/\//.test(text) ? text : `http://${text}`;
  try {
    const h = new URL(withScheme).hostname;
    return h === "localhost" || h === "127.0.0.1" || h === "[::1]";
  } catch {
    return false;
  }
}

export function flowSendsDataOut(flow: FlowDefinition): boolean {
  return flow.steps.some((s) => {
    if (s.type === "webhook" || s.type === "save_to_disk" || s.type === "append_to_file" || s.type === "open_url") return true;
    if (s.type !== "ollama") return false;
    const host = typeof s.config.host === "string" ? s.config.host.trim() : "";
    return host !== "" && !isLocalHost(host);
  });
}

// Why a flow may not run (English: agents read it), or null.
export function flowRunBlocker(flow: FlowDefinition): string | null {
  if (flow.active) {
    return flowHasPendingTokens(flow)
      ? `flow "${flow.name}" has unfilled token placeholders (${TOKEN_PLACEHOLDER}) — fill them with flow_save before running`
      : null;
  }
  if (flowSendsDataOut(flow)) {
    return `flow "${flow.name}" is off and writes to disk or sends data out — only the user can turn it on, in Flows (ask them)`;
  }
  return `flow "${flow.name}" is inactive — set active:true with flow_save to run it`;
}
