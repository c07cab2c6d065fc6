import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deliverEvent } from "../ipc";
import { setLanguage, setLanguageTagSourceForTesting } from "../shell/i18n";
import { installFakeBridge, type FakeBridge } from "../shell/testing/fakeBridge";
import { badgeGeometry, base64ToBytes, bytesToBase64, drawBadge } from "./badge";
import { GLOBAL_SHORTCUTS, registerGlobalShortcuts } from "./shortcuts";
import { resetTrayForTesting, syncTray, TRAY_ID } from "./tray";
import { trayMenu, type MenuEntry, type TrayHandlers } from "./trayMenu";

function labels(menu: MenuEntry[]): string[] {
  return menu.map((e) => (e.kind === "separator" ? "—" : e.enabled === false ? `(${e.text})` : e.text));
}

beforeEach(() => setLanguageTagSourceForTesting(() => "es-AR"));
afterEach(() => setLanguageTagSourceForTesting(null));

describe("tray menu", () => {
  it("lists its entries in order, delayed ones only with a delay, in the current language", () => {
    expect(labels(trayMenu(0, ""))).toEqual([
      "Mostrar ventana",
      "—",
      "Capturar pantalla",
      "Capturar región",
      "Copiar texto de una región",
      "—",
      "Buscar actualizaciones",
      "Acerca de Corvalinth Screen Capture",
      "Preferencias…",
      "—",
      "Salir de Corvalinth Screen Capture",
    ]);
    setLanguage("en");
    expect(labels(trayMenu(5, "1.7.0"))).toEqual([
      "Show window",
      "—",
      "Capture screen",
      "Capture region",
      "Copy text from a region",
      "—",
      "Capture screen with delay (5s)",
      "Capture region with delay (5s)",
      "—",
      "Check for updates",
      "About Corvalinth Screen Capture",
      "Preferences…",
      "—",
      "Quit Corvalinth Screen Capture v1.7.0",
    ]);
  });

  it("carries the key hints of the global shortcuts on the plain capture entries", () => {
    const hints = trayMenu(0, "").flatMap((e) => (e.kind !== "separator" && e.accelerator ? [[e.id, e.accelerator]] : []));
    expect(hints).toEqual([
      ["captureScreen", "CommandOrControl+Shift+2"],
      ["captureRegion", "CommandOrControl+Shift+7"],
      ["copyText", "CommandOrControl+Shift+8"],
    ]);
  });

  it.each([
    [{ state: "installing", version: "1.8.0" }, "(Instalando…)"],
    [{ state: "checking", version: "" }, "(Buscando…)"],
    [{ state: "available", version: "1.8.0" }, "Actualizar a la v1.8.0"],
    [{ state: "available", version: "" }, "Buscar actualizaciones"],
    [{ state: "idle", version: "1.8.0" }, "Buscar actualizaciones"],
  ] as const)("shows the update entry for %o as %s", (update, text) => {
    const menu = trayMenu(0, "1.7.0", update);
    expect(labels(menu)[6]).toBe(text);
  });
});

describe("update badge", () => {
  it.each([
    [32, 32, { r: 7, t: 2, cx: 24, cy: 8 }],
    [16, 16, { r: 4, t: 1, cx: 11, cy: 5 }],
    [4, 4, { r: 2, t: 1, cx: 1, cy: 3 }],
  ])("places the dot on a %ix%i icon", (w, h, g) => {
    expect(badgeGeometry(w, h)).toEqual(g);
  });

  it("paints the ring white and the dot red, leaving the rest and the original alone", () => {
    const src = new Uint8Array(32 * 32 * 4).fill(7);
    const out = drawBadge(src, 32, 32);
    const px = (x: number, y: number) => Array.from(out.subarray((y * 32 + x) * 4, (y * 32 + x) * 4 + 4));
    expect(px(24, 8)).toEqual([255, 59, 48, 255]); // centre
    expect(px(24, 1)).toEqual([255, 255, 255, 255]); // d = 7: the ring
    expect(px(24, 3)).toEqual([255, 59, 48, 255]); // d = 5 = r - t: still the dot
    expect(px(24, 2)).toEqual([255, 255, 255, 255]); // d = 6
    expect(px(17, 1)).toEqual([7, 7, 7, 7]); // outside the circle
    expect(px(0, 0)).toEqual([7, 7, 7, 7]);
    expect(src.every((v) => v === 7)).toBe(true);
  });

  it("round-trips pixels through base64", () => {
    const bytes = new Uint8Array([0, 1, 2, 250, 255, 128]);
    expect(Array.from(base64ToBytes(bytesToBase64(bytes)))).toEqual(Array.from(bytes));
  });
});

describe("syncTray", () => {
  let fake: FakeBridge;
  const icon = { width: 16, height: 16, rgba: bytesToBase64(new Uint8Array(16 * 16 * 4)) };
  let trays: string[];
  let setIconFails: number;
  const handlers = Object.fromEntries(
    ["showApp", "captureScreen", "captureRegion", "copyText", "captureScreenDelayed", "captureRegionDelayed",
      "checkUpdates", "openAbout", "openSettings", "quit"].map((n) => [n, vi.fn()]),
  ) as unknown as TrayHandlers;

  beforeEach(() => {
    resetTrayForTesting();
    fake = installFakeBridge();
    trays = [];
    setIconFails = 0;
    fake.ops.set("app.defaultWindowIcon", () => icon);
    fake.ops.set("tray.getById", (a) => (trays.includes(String(a.id)) ? { id: a.id } : null));
    fake.ops.set("tray.new", (a) => {
      trays.push(String(a.id));
      return { id: a.id };
    });
    fake.ops.set("tray.setMenu", () => null);
    fake.ops.set("tray.setTooltip", () => null);
    fake.ops.set("tray.setIcon", () => {
      if (setIconFails > 0) {
        setIconFails--;
        throw new Error("no se pudo escribir el icono de la bandeja");
      }
      return null;
    });
  });

  const ops = (name: string) => fake.calls.filter((c) => c.kind === "op" && c.name === name);

  it("creates one icon for concurrent calls and replaces the menu on every call", async () => {
    await Promise.all([syncTray(handlers, 0, ""), syncTray(handlers, 5, ""), syncTray(handlers, 0, "1.7.0")]);
    expect(trays).toEqual([TRAY_ID]);
    expect(ops("tray.new")[0].args).toMatchObject({ id: TRAY_ID, icon, tooltip: "Corvalinth Screen Capture" });
    expect(ops("tray.setMenu")).toHaveLength(3);
  });

  it("applies calls one after another, each menu in the language current when its turn comes", async () => {
    let release: () => void = () => {};
    let held = 0;
    fake.ops.set("tray.setMenu", () => {
      if (held++ !== 1) return null;
      return new Promise((resolve) => (release = () => resolve(null)));
    });
    await syncTray(handlers, 0, ""); // creates the icon
    setLanguage("es");
    const first = syncTray(handlers, 5, ""); // its menu change is held by the shell
    setLanguage("en");
    const second = syncTray(handlers, 5, "");
    await vi.waitFor(() => expect(held).toBe(2));
    await new Promise((r) => setTimeout(r, 20));
    expect(ops("tray.setMenu")).toHaveLength(2); // the next waits for the answer
    release();
    await Promise.all([first, second]);
    const last = ops("tray.setMenu").at(-1)?.args.menu as MenuEntry[];
    expect(labels(last)[0]).toBe("Show window");
  });

  it("shows the badge once per version and retries after a failed icon change", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const available = { state: "available", version: "1.8.0" } as const;
    await syncTray(handlers, 0, "1.7.0");
    const plainSets = ops("tray.setIcon").length;
    setIconFails = 1;
    await syncTray(handlers, 0, "1.7.0", available); // fails: not recorded
    await syncTray(handlers, 0, "1.7.0", available); // applied now
    await syncTray(handlers, 0, "1.7.0", available); // same state: menu only
    const sets = ops("tray.setIcon").slice(plainSets);
    expect(sets).toHaveLength(2);
    const badged = base64ToBytes(String((sets[1].args.icon as { rgba: string }).rgba));
    expect(Array.from(badged.subarray((5 * 16 + 11) * 4, (5 * 16 + 11) * 4 + 4))).toEqual([255, 59, 48, 255]);
    expect(ops("tray.setTooltip").at(-1)?.args.tooltip).toBe("Corvalinth Screen Capture — v1.8.0 disponible");
    // Checking takes the badge away again.
    await syncTray(handlers, 0, "1.7.0", { state: "checking", version: "1.8.0" });
    expect(ops("tray.setIcon").at(-1)?.args.icon).toEqual(icon);
    expect(ops("tray.setTooltip").at(-1)?.args.tooltip).toBe("Corvalinth Screen Capture");
  });

  it("runs the handler of the clicked entry of its own menu only", async () => {
    await syncTray(handlers, 0, "");
    await Promise.resolve();
    deliverEvent("shell:menu-item", { menu: TRAY_ID, item: "showApp" });
    deliverEvent("shell:menu-item", { menu: "app-menu", item: "quit" });
    expect(handlers.showApp).toHaveBeenCalledTimes(1);
    expect(handlers.quit).not.toHaveBeenCalled();
  });
});

describe("global shortcuts", () => {
  it("registers all three and reports the taken one by its label alone", async () => {
    const fake = installFakeBridge();
    const registered: string[] = [];
    fake.ops.set("shortcut.unregisterAll", () => null);
    fake.ops.set("shortcut.register", (a) => {
      if (a.shortcut === "CommandOrControl+Shift+7") throw new Error("otro programa lo usa");
      registered.push(String(a.shortcut));
      return null;
    });
    const shown = { status: "", error: "" };
    const deps = { run: vi.fn(), gone: () => false, showStatus: (t: string) => (shown.status = t), showError: (t: string) => (shown.error = t) };
    await registerGlobalShortcuts(deps);
    expect(registered).toEqual(["CommandOrControl+Shift+2", "CommandOrControl+Shift+8"]);
    expect(shown).toEqual({ status: "", error: "No se pudieron registrar los atajos: Ctrl+Shift+7" });

    fake.ops.set("shortcut.register", () => null);
    await registerGlobalShortcuts(deps);
    expect(shown.status).toBe("Atajos listos · Ctrl+Shift+2 full · Ctrl+Shift+7 región · Ctrl+Shift+8 texto");
  });

  it("registers nothing when the removal fails, and shows nothing once the shell is gone", async () => {
    const fake = installFakeBridge();
    fake.ops.set("shortcut.unregisterAll", () => {
      throw new Error("sin X");
    });
    const errors: string[] = [];
    await registerGlobalShortcuts({ run: vi.fn(), gone: () => false, showStatus: vi.fn(), showError: (t) => errors.push(t) });
    expect(errors).toEqual(["No se pudieron registrar los atajos: sin X"]);
    expect(fake.names("op")).toEqual(["shortcut.unregisterAll"]);

    fake.ops.set("shortcut.unregisterAll", () => null);
    fake.ops.set("shortcut.register", () => null);
    let gone = false;
    const status = vi.fn();
    const p = registerGlobalShortcuts({ run: vi.fn(), gone: () => gone, showStatus: status, showError: vi.fn() });
    gone = true;
    await p;
    expect(status).not.toHaveBeenCalled();
    expect(GLOBAL_SHORTCUTS.map((s) => s.action)).toEqual(["screenDelayed", "regionDelayed", "copyText"]);
  });
});
