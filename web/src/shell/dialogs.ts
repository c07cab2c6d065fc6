// The page's one system message dialog (`native_dialog`): absent labels go as null, the kind is
// "info" unless given, and only an answer of "ok" counts as yes; a failed call counts as no.
import { invoke } from "../ipc";

export type DialogKind = "info" | "warning" | "error";
export type DialogAnswer = "ok" | "alt" | "cancel";

export interface DialogRequest {
  title: string;
  body: string;
  kind?: DialogKind;
  ok?: string;
  alt?: string;
  cancel?: string;
}

export async function nativeDialog(req: DialogRequest): Promise<DialogAnswer> {
  return invoke<DialogAnswer>("native_dialog", {
    title: req.title,
    body: req.body,
    kind: req.kind ?? "info",
    ok: req.ok ?? null,
    alt: req.alt ?? null,
    cancel: req.cancel ?? null,
  });
}

export async function confirmDialog(req: DialogRequest): Promise<boolean> {
  try {
    return (await nativeDialog(req)) === "ok";
  } catch {
    return false;
  }
}
