// Projects and the operations on a saved capture's file: choosing, creating and removing
// projects (kept in the settings and in the shell's info for the page), renaming the file,
// moving it into its project's folder, and backing it up now. Each reports on the status line.
import { invoke } from "../../ipc";
import { newCaptureId, type CaptureItem } from "../../capture/captureItem";
import { captureListState, updateCapture } from "../../capture/captureList";
import { translate } from "../../shell/i18n";
import { patchShellInfo, shellInfo } from "../../shell/info";
import {
  defaultSaveFolder,
  renameRecentSaved,
  writeActiveProject,
  writeProjects,
  type Project,
} from "../../shell/settings";
import { shellSettings } from "../../shell/settingsLoader";
import { clearError, errorMessage, showError, showSaved } from "../../shell/status";
import { joinPath, projectOfCapture, projectOfPath, projectSlug, sourceSlug, uniquePrefix } from "../saving/naming";

function storeProjects(projects: Project[]): void {
  patchShellInfo({ projects });
  void writeProjects(projects).catch(() => {});
}

function activate(id: string | null): void {
  patchShellInfo({ activeProjectId: id });
  void writeActiveProject(id).catch(() => {});
  // The open capture follows the picker; a capture that already has a file keeps writing it.
  const { activeId } = captureListState();
  if (activeId) updateCapture(activeId, (c) => ({ ...c, projectId: id }));
}

export function selectProject(id: string | null): void {
  activate(id);
  if (id === null) return;
  // The stored order stays; only the time of use changes.
  storeProjects(shellInfo().projects.map((p) => (p.id === id ? { ...p, lastUsed: Date.now() } : p)));
}

// Creates a project in the save folder, named by the slug of its name; the folder appears with
// its first save.
export async function createProject(name: string): Promise<Project | null> {
  const trimmed = name.trim();
  if (trimmed === "") return null;
  const saveFolder = await defaultSaveFolder(shellSettings()?.saveFolder ?? null);
  const current = shellInfo().projects;
  const prefix = uniquePrefix(projectSlug(trimmed), current);
  const project: Project = { id: newCaptureId(), name: trimmed, folder: joinPath(saveFolder, prefix), prefix, lastUsed: Date.now() };
  storeProjects([project, ...shellInfo().projects]);
  activate(project.id);
  return project;
}

// Only the record goes: files and folders stay, and captures keep their (now unknown) project.
export function removeProject(id: string): void {
  storeProjects(shellInfo().projects.filter((p) => p.id !== id));
  if (shellInfo().activeProjectId === id) {
    patchShellInfo({ activeProjectId: null });
    void writeActiveProject(null).catch(() => {});
  }
}

// The project the picker shows: the open capture's, else the active one.
export function shownProject(active: CaptureItem | null): Project | undefined {
  const { projects, activeProjectId } = shellInfo();
  if (active) return projectOfCapture(active, projects);
  return projects.find((p) => p.id === activeProjectId);
}

function renameFailed(e: unknown): void {
  const text = errorMessage(e);
  showError(text === "exists" ? translate("app.renameExists") : text);
}

async function moveFile(captureId: string, from: string, to: string, lead: string): Promise<boolean> {
  clearError();
  try {
    const path = await invoke<string>("rename_file", { from, to });
    // The signature stays: a saved capture stays saved under its new name.
    updateCapture(captureId, (c) => ({ ...c, savedPath: path }));
    void renameRecentSaved(from, path).catch(() => {});
    showSaved(lead, path, captureId);
    return true;
  } catch (e) {
    renameFailed(e);
    return false;
  }
}

export async function renameSaved(captureId: string, from: string, to: string): Promise<boolean> {
  if (from === to) return false;
  return moveFile(captureId, from, to, translate("app.statusRenamed"));
}

// Moves a saved file into its capture's project, under the project's next number.
export async function moveToProject(captureId: string, path: string): Promise<boolean> {
  const item = captureListState().items.find((c) => c.id === captureId);
  const project = item ? projectOfCapture(item, shellInfo().projects) : undefined;
  if (!item || !project) return false;
  const suffix = sourceSlug(item.source, shellSettings()?.nameWithSource ?? true);
  try {
    const to = await invoke<string>("next_indexed_path", { folder: project.folder, prefix: project.prefix, reserve: false, suffix });
    return await moveFile(captureId, path, to, translate("app.statusMoved"));
  } catch (e) {
    renameFailed(e);
    return false;
  }
}

// A copy of the file in the backup folder, in the subfolder of its project.
export async function backupNow(captureId: string, path: string): Promise<boolean> {
  const root = shellSettings()?.backupFolder;
  if (!root) return false;
  const args: Record<string, unknown> = { from: path, backupRoot: root };
  const project = projectOfPath(path, shellInfo().projects);
  if (project) args.subfolder = project.name;
  try {
    const copy = await invoke<string>("backup_file", args);
    showSaved(translate("app.statusBackedUp"), copy, captureId);
    return true;
  } catch (e) {
    showError(translate("app.errorBackup", { error: errorMessage(e) }));
    return false;
  }
}
