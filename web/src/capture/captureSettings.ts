// The settings that the capture actions and the capture list read, kept current by the shell's
// settings loader (`updateCaptureSettings` on every load and change).
export interface CaptureSettings {
  regionLegacy: boolean;
  captureDelay: number;
  hideOnCapture: boolean;
  copyOnCapture: boolean;
  autoSave: boolean;
  flowsEnabled: boolean;
  flowsAutoEnabled: boolean;
}

export const defaultCaptureSettings: Readonly<CaptureSettings> = {
  regionLegacy: false,
  captureDelay: 0,
  hideOnCapture: true, // also before the settings have loaded
  copyOnCapture: true,
  autoSave: false,
  flowsEnabled: false,
  flowsAutoEnabled: true,
};

let current: CaptureSettings = { ...defaultCaptureSettings };

export function captureSettings(): Readonly<CaptureSettings> {
  return current;
}

export function updateCaptureSettings(values: Partial<Record<keyof CaptureSettings, unknown>>): void {
  const next = { ...current };
  for (const key of Object.keys(defaultCaptureSettings) as (keyof CaptureSettings)[]) {
    const v = values[key];
    if (v === undefined) continue;
    if (typeof defaultCaptureSettings[key] === typeof v) (next as Record<string, unknown>)[key] = v;
  }
  current = next;
}

export function resetCaptureSettingsForTesting(): void {
  current = { ...defaultCaptureSettings };
}

// 3, 5 and 10 are the delays there are; any other stored value counts as none.
export function captureDelaySeconds(s: Readonly<CaptureSettings> = current): number {
  const d = s.captureDelay;
  return d === 3 || d === 5 || d === 10 ? d : 0;
}
