// The arguments of `send_webhook` for the toolbar's webhook button: the capture composited with
// its marks, and its text only while that still matches the image and is not blank.
import type { CaptureItem } from "../capture/captureItem";
import { usableCaptureText } from "./panelState";

export interface WebhookSettings {
  webhookUrl: string;
  webhookHeaderName: string;
  webhookHeaderValue: string;
  webhookIncludeImage: boolean;
  webhookIncludeOcr: boolean;
}

export async function webhookArgs(
  s: WebhookSettings,
  item: CaptureItem,
  composite: (item: CaptureItem) => Promise<string>,
): Promise<Record<string, unknown>> {
  const args: Record<string, unknown> = { url: s.webhookUrl };
  if (s.webhookHeaderName) args.authHeader = s.webhookHeaderName;
  if (s.webhookHeaderValue) args.authValue = s.webhookHeaderValue;
  if (s.webhookIncludeImage) args.image = await composite(item);
  const text = s.webhookIncludeOcr ? usableCaptureText(item) : "";
  if (text.trim() !== "") args.ocrText = text;
  return args;
}
