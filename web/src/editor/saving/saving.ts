// Saving captures: the target name and folder, save, save and name, save as, save list and save
// all, automatic saving of new captures, and marking a capture saved (its path and signature,
// the status line, the files saved last time, the backup copy). Every save of a capture goes
// through that capture's save queue; every image written with its marks is the compositor's.
import { invoke, shellCall } from "../../ipc";
import { captureIsUnsaved, saveSignature, type CaptureItem } from "../../capture/captureItem";
import { captureListState, updateCapture } from "../../capture/captureList";
import { translate } from "../../shell/i18n";
import { shellInfo } from "../../shell/info";
import { addRecentSaved, defaultSaveFolder, type Project } from "../../shell/settings";
import { shellSettings } from "../../shell/settingsLoader";
import { clearError, errorMessage, showError, showSaved, showStatus } from "../../shell/status";
import type { Annotation } from "../annotations/types";
import { compositeCapture } from "../output";
import { requestNameEdit } from "../projects/editRequest";
import { captureFileName, joinPath, projectOfCapture, projectOfPath, sourceSlug } from "./naming";
import { createSaveQueue } from "./saveQueue";

export interface SavedCapture {
  id: string;
  path: string;
  signature: string;
}

export interface SaveAllOutcome {
  saved: number;
  failed: number;
}

const queue = createSaveQueue();

function projects(): readonly Project[] {
  return shellInfo().projects;
}

function activeCapture(): CaptureItem | null {
  const s = captureListState();
  return s.items.find((c) => c.id === s.activeId) ?? null;
}

// A path for a new file: in the project's folder with its prefix and next number, else in the
// save folder with the time-stamped name. With `reserve` the core creates the (empty) file, so
// concurrent saves never pick the same name.
export async function newSavePath(reserve: boolean, source: string | undefined, project: Project | undefined): Promise<string> {
  const settings = shellSettings();
  const slug = sourceSlug(source, settings?.nameWithSource ?? true);
  if (project) {
    return invoke<string>("next_indexed_path", { folder: project.folder, prefix: project.prefix, reserve, suffix: slug });
  }
  const folder = await defaultSaveFolder(settings?.saveFolder ?? null);
  const name = captureFileName(slug, new Date(), translate("panel.fileNamePrefix"));
  return invoke<string>("unique_path", { path: joinPath(folder, name), reserve });
}

// The common step after every successful write.
export function markSaved(id: string, path: string, signature: string, lead: string): void {
  const project = projectOfPath(path, projects());
  updateCapture(id, (c) => ({ ...c, savedPath: path, savedSig: signature, ...(project ? { projectId: project.id } : {}) }));
  showSaved(lead, path, id);
  void addRecentSaved(path).catch(() => {});
  const s = shellSettings();
  if (s?.backupOnSave && s.backupFolder) {
    const args: Record<string, unknown> = { from: path, backupRoot: s.backupFolder };
    if (project) args.subfolder = project.name;
    invoke("backup_file", args).catch((e) => showError(translate("app.errorBackup", { error: errorMessage(e) })));
  }
}

// What one save writes, taken when it is asked for: later edits do not change it.
interface SaveOrder {
  item: CaptureItem;
  signature: string;
  // The image to write; made from the capture's image and marks when absent.
  image?: string;
  annotations: readonly Annotation[];
  // A path chosen by the user (save as); otherwise the queue's or the capture's path, else new.
  to?: string;
  lead: string;
}

function orderFor(item: CaptureItem): SaveOrder {
  return { item, signature: saveSignature(item), annotations: item.annotations, lead: translate("app.statusSaved") };
}

// The last save's parts, kept as the page's performance measures for the saving benchmark (one
// entry per name, replaced by the next save).
function timed(name: string, start: number): void {
  if (typeof performance.measure !== "function") return;
  performance.clearMeasures(name);
  performance.measure(name, { start, end: performance.now() });
}

function listed(id: string): CaptureItem | undefined {
  return captureListState().items.find((c) => c.id === id);
}

function queueSave(order: SaveOrder): Promise<SavedCapture> {
  const { item } = order;
  return queue.run(item.id, async (recorded) => {
    const started = performance.now();
    const image = order.image ?? (await compositeCapture({ image: item.image, annotations: order.annotations }));
    timed("cvl-save-composite", started);
    // The file an earlier save of this capture wrote, else the one it has now (a capture that
    // left the list keeps the one it had).
    let target = order.to ?? recorded ?? (listed(item.id) ?? item).savedPath;
    let reserved = false;
    if (!target) {
      target = await newSavePath(true, item.source, projectOfCapture(item, projects()));
      reserved = true;
    }
    try {
      const writing = performance.now();
      await invoke("save_image", { path: target, dataUrl: image });
      timed("cvl-save-write", writing);
    } catch (e) {
      // Only an empty file is ever removed: a name this job reserved and did not fill.
      if (reserved) await invoke("release_indexed_path", { path: target }).catch(() => {});
      throw e;
    }
    queue.record(item.id, target);
    markSaved(item.id, target, order.signature, order.lead);
    return { id: item.id, path: target, signature: order.signature };
  });
}

// Save (the "save" and "save-name" file commands).
export async function saveActive(thenName = false): Promise<void> {
  const item = activeCapture();
  if (!item) return;
  clearError();
  try {
    const saved = await queueSave(orderFor(item));
    if (thenName) requestNameEdit(saved.path);
  } catch (e) {
    showError(errorMessage(e));
  }
}

export const SAVE_AS_FILTER = { name: "PNG", extensions: ["png"] };

// Save as: the native save dialog (it confirms replacing an existing file), proposing the name a
// save would take.
export async function saveActiveAs(): Promise<void> {
  const item = activeCapture();
  if (!item) return;
  clearError();
  const order = orderFor(item);
  try {
    const proposed = await newSavePath(false, item.source, projectOfCapture(item, projects()));
    const chosen = await shellCall<string | null>("dialog.save", { title: translate("app.saveAs"), defaultPath: proposed, filters: [SAVE_AS_FILTER] });
    if (typeof chosen !== "string" || chosen === "") return;
    const image = await compositeCapture({ image: item.image, annotations: order.annotations });
    await queueSave({ ...order, image, to: chosen });
  } catch (e) {
    showError(errorMessage(e));
  }
}

export interface SaveListOutcome {
  saved: SavedCapture[];
  failures: string[];
}

// Saves the captures one at a time, oldest first, each through its own queue.
export async function saveList(items: readonly CaptureItem[]): Promise<SaveListOutcome> {
  const out: SaveListOutcome = { saved: [], failures: [] };
  for (const given of [...items].sort((a, b) => a.createdAt - b.createdAt)) {
    try {
      // Taken when its turn comes: what the capture holds then is what gets written.
      out.saved.push(await queueSave(orderFor(listed(given.id) ?? given)));
    } catch (e) {
      out.failures.push(errorMessage(e));
    }
  }
  return out;
}

function reportBatch(r: SaveListOutcome): void {
  const n = r.saved.length;
  const failed = r.failures.length;
  showStatus(failed > 0 ? translate("app.statusSavedAllFailed", { n, failed }) : translate("app.statusSavedAll", { n }));
  if (failed > 0) showError(r.failures[0]);
}

let saveAllRunning = false;

// Save all: every unsaved capture of the list. The counts are what was written to disk; while one
// runs, another answers every unsaved capture as failed, so a caller about to let them go (quit,
// install) stays.
export async function saveAllUnsaved(): Promise<SaveAllOutcome> {
  const unsaved = captureListState().items.filter(captureIsUnsaved);
  if (saveAllRunning) return { saved: 0, failed: unsaved.length };
  if (unsaved.length === 0) return { saved: 0, failed: 0 };
  saveAllRunning = true;
  try {
    clearError();
    const r = await saveList(unsaved);
    reportBatch(r);
    return { saved: r.saved.length, failed: r.failures.length };
  } finally {
    saveAllRunning = false;
  }
}

// "Save them" on the notice of captures that left the list: the batch's marks go back into the
// buffer of closed captures.
export async function saveBatch(items: readonly CaptureItem[]): Promise<SavedCapture[]> {
  if (items.length === 0) return [];
  clearError();
  const r = await saveList(items);
  reportBatch(r);
  return r.saved;
}

// Automatic saving of a new capture: the image as taken, through the capture's queue, so a Save
// pressed meanwhile waits for it and writes over the same file.
export function autoSaveCapture(item: CaptureItem): Promise<SavedCapture> {
  const plain = { ...item, annotations: [] as Annotation[] };
  return queueSave({
    item,
    signature: saveSignature(plain),
    image: item.image,
    annotations: [],
    lead: translate("app.statusAutoSaved"),
  });
}

// A folder name of 32 lower-case hexadecimal digits.
export function dragFolderId(): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return uuid.replace(/-/g, "");
  const bytes = new Uint8Array(16);
  globalThis.crypto.getRandomValues(bytes);
  return [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
}

// Drag-out: the capture with its marks written to a private folder under the temporary folder,
// then the shell's drag of that file. The shell removes the folder some time after the drop (a
// drop target may read the file late) and sweeps forgotten ones at start.
export async function dragOut(item: CaptureItem): Promise<void> {
  try {
    const image = await compositeCapture(item);
    const name = item.savedPath
      ? item.savedPath.slice(item.savedPath.lastIndexOf("/") + 1)
      : captureFileName("", new Date(), translate("panel.fileNamePrefix"));
    const temp = await shellCall<string>("path.tempDir");
    const path = joinPath(joinPath(temp, `cvl-drag-${dragFolderId()}`), name);
    await invoke("save_image", { path, dataUrl: image });
    await shellCall("drag.start", { paths: [path] });
  } catch (e) {
    showError(errorMessage(e));
  }
}

export function saveQueuePendingForTesting(): number {
  return queue.pending();
}
