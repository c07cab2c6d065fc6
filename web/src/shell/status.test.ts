import { afterEach, describe, expect, it } from "vitest";
import { shellStatus, resetShellStatusForTesting, setModal } from "./status";

describe("modal flag", () => {
  afterEach(() => resetShellStatusForTesting());

  it("stays on while any screen is open, whatever order they close in", () => {
    setModal(true, "preferencesAbout");
    setModal(true, "shortcutsHelp");
    setModal(false, "preferencesAbout");
    expect(shellStatus().modal).toBe(true);
    setModal(false, "shortcutsHelp");
    expect(shellStatus().modal).toBe(false);
  });

  it("closing a screen that was never open changes nothing", () => {
    setModal(true, "shortcutsHelp");
    setModal(false, "preferencesAbout");
    expect(shellStatus().modal).toBe(true);
  });
});
