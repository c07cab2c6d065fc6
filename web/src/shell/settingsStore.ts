// The page's side of `settings.json`: every operation goes through the shell's settings-store
// facility. The file is opened once per page; every later operation waits for that same
// opening, and a failed opening stays failed for the life of the page.
import { shellCall } from "../ipc";

export const SETTINGS_FILE = "settings.json";

interface StoredValue {
  exists: boolean;
  value: unknown;
}

let opening: Promise<void> | null = null;

function open(): Promise<void> {
  if (!opening) opening = shellCall("store.load", { path: SETTINGS_FILE }).then(() => undefined);
  return opening;
}

// Tests start each case with a page that has not opened the store yet.
export function resetSettingsStoreForTesting(): void {
  opening = null;
}

export async function readStored(key: string): Promise<StoredValue> {
  await open();
  const r = await shellCall<StoredValue | null>("store.get", { path: SETTINGS_FILE, key });
  return { exists: !!r?.exists, value: r?.exists ? r.value : undefined };
}

// The stored value, or undefined when the key is absent or null.
export async function readValue(key: string): Promise<unknown> {
  const r = await readStored(key);
  return r.exists && r.value !== null ? r.value : undefined;
}

async function setValue(key: string, value: unknown): Promise<void> {
  await shellCall("store.set", { path: SETTINGS_FILE, key, value });
}

async function save(): Promise<void> {
  await shellCall("store.save", { path: SETTINGS_FILE });
}

// Sets one key and saves, without taking anything back when the save fails (the list and
// agreement writers).
export async function storeAndSave(key: string, value: unknown): Promise<void> {
  await open();
  await setValue(key, value);
  await save();
}

// Writes one key and saves the file. When saving fails the key gets its previous value back (or
// is removed again when it had none) and the save's failure is reported.
export async function writeSetting(key: string, value: unknown): Promise<void> {
  const before = await readStored(key);
  await setValue(key, value);
  try {
    await save();
  } catch (e) {
    try {
      if (before.exists) await setValue(key, before.value);
      else await shellCall("store.delete", { path: SETTINGS_FILE, key });
    } catch {
      // The save's failure is what the caller needs to hear about.
    }
    throw e;
  }
}
