import { describe, expect, it } from "vitest";
import {
  TOKEN_PLACEHOLDER as P,
  exportFlowJson,
  flowHasPendingTokens,
  flowRunBlocker,
  flowSendsDataOut,
  isLocalHost,
  maskHost,
  maskSecretUrl,
} from "./masking";
import { normalizeFlow, type FlowDefinition } from "./model";

const TOKEN = "abcdefghij0123456789XYZ";

describe("maskSecretUrl", () => {
  it.each([
    ["well-known webhook host: the whole path", "https://hooks.slack.com/services/T0/B0/xyz", `https://hooks.slack.com/${P}`],
    ["sub-domain of a webhook host", "https://ptb.discord.com/api/webhooks/1/abc", `https://ptb.discord.com/${P}`],
    ["token-looking path segment", `https://api.example.com/v1/${TOKEN}/send`, `https://api.example.com/v1/${P}/send`],
    ["secret-looking query member", "https://x.io/p?token=abc&page=2", `https://x.io/p?token=${P}&page=2`],
    ["known query name", "https://x.io/p?sig=1#frag", `https://x.io/p?sig=${P}#frag`],
    ["token-looking query value", `https://x.io/p?q=${TOKEN}`, `https://x.io/p?q=${P}`],
    ["user and password", "https://user:pw@x.io/p", "https://x.io/p"],
    ["nothing secret", "https://x.io/p?page=2", "https://x.io/p?page=2"],
    ["not http", "ftp://x.io/secret?token=1", "ftp://x.io/secret?token=1"],
    ["not a URL", "hola", "hola"],
    ["empty query value", "https://x.io/p?token=", "https://x.io/p?token="],
    // Templated URLs: the literal token beside a variable is still masked; the variables stay.
    ["templated query with a literal key", "https://x.io/p?text={{step_1.output}}&api_key=s3cr3t", `https://x.io/p?text={{step_1.output}}&api_key=${P}`],
    ["templated path with a literal token", `https://x.io/{{trigger.capture_id}}/${TOKEN}`, `https://x.io/{{trigger.capture_id}}/${P}`],
    ["templated host, literal token", `{{step_1.output}}/hook?access_token=zzz`, `{{step_1.output}}/hook?access_token=${P}`],
    ["templated webhook host", "https://hooks.slack.com/services/{{step_1.output}}", `https://hooks.slack.com/${P}`],
    ["templated user info", "https://me:pw@x.io/{{step_1.output}}", "https://x.io/{{step_1.output}}"],
    ["a variable as the secret's value stays", "https://x.io/p?token={{step_1.output}}", "https://x.io/p?token={{step_1.output}}"],
    ["templated, nothing secret", "https://x.io/p?q={{step_1.output}}", "https://x.io/p?q={{step_1.output}}"],
  ])("%s", (_name, input, out) => expect(maskSecretUrl(input)).toBe(out));
});

describe("maskHost", () => {
  it.each([
    ["http://me:pw@ollama.lan:11434", "http://ollama.lan:11434/"],
    ["me:pw@ollama.lan:11434", "ollama.lan:11434"],
    ["localhost:11434", "localhost:11434"],
  ])("%s", (input, out) => expect(maskHost(input)).toBe(out));
});

function webhookFlow(config: Record<string, unknown>, extra: Record<string, unknown> = {}): FlowDefinition {
  return normalizeFlow({ name: "W", trigger: { type: "manual" }, steps: [{ type: "webhook", config: { url: "http://x", ...config } }], ...extra });
}

describe("exportFlowJson", () => {
  it("masks secrets by member name, URLs and hosts, recursively, and leaves arrays", () => {
    const f = normalizeFlow({
      name: "E",
      trigger: { type: "auto" },
      steps: [
        {
          type: "webhook",
          config: {
            url: "https://x.io/p?token=abc",
            headers: { Authorization: "Bearer s3cr3t", "X-Trace": "t-1", "X-Api-Key": " " },
            fields: { password: "pw" },
            list: ["Bearer s3cr3t"],
          },
        },
        { type: "ollama", config: { model: "m", prompt: "p", host: "me:pw@h:1" } },
      ],
    });
    const out = JSON.parse(exportFlowJson(f));
    expect(out.steps[0].config).toEqual({
      url: `https://x.io/p?token=${P}`,
      headers: { Authorization: P, "X-Trace": "t-1", "X-Api-Key": " " },
      fields: { password: P },
      list: ["Bearer s3cr3t"],
    });
    expect(out.steps[1].config.host).toBe("h:1");
    expect(exportFlowJson(f)).toContain('\n  "version"');
  });
});

describe("run predicates", () => {
  it("pending tokens block an active flow and name the placeholder", () => {
    const f = webhookFlow({ url: `https://hooks.slack.com/${P}` }, { active: true });
    expect(flowHasPendingTokens(f)).toBe(true);
    expect(flowRunBlocker(f)).toBe(`flow "W" has unfilled token placeholders (${P}) — fill them with flow_save before running`);
  });

  it.each([
    [webhookFlow({}, { active: true }), null],
    [webhookFlow({}), 'flow "W" is off and writes to disk or sends data out — only the user can turn it on, in Flows (ask them)'],
    [
      normalizeFlow({ name: "W", trigger: { type: "manual" }, steps: [{ type: "ocr" }] }),
      'flow "W" is inactive — set active:true with flow_save to run it',
    ],
  ])("blocker %#", (f, reason) => expect(flowRunBlocker(f)).toBe(reason));

  it.each([
    ["localhost:11434", true],
    ["http://127.0.0.1:1", true],
    ["[::1]:5", true],
    ["ollama.lan", false],
    ["http://", false],
  ])("isLocalHost(%s)", (h, local) => expect(isLocalHost(h)).toBe(local));

  it("an ollama step sends data out only to a host that is not local", () => {
    const o = (host: string) =>
      normalizeFlow({ name: "O", trigger: { type: "manual" }, steps: [{ type: "ollama", config: { model: "m", prompt: "p", host } }] });
    expect(flowSendsDataOut(o(""))).toBe(false);
    expect(flowSendsDataOut(o("localhost:11434"))).toBe(false);
    expect(flowSendsDataOut(o("gpu.lan:11434"))).toBe(true);
  });
});
