import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deliverEvent } from "../ipc";
import { setLanguageTagSourceForTesting } from "../shell/i18n";
import { installFakeBridge } from "../shell/testing/fakeBridge";
import { APP_MENU_ID, appMenuEntries, offerMenuEntries, openAppMenu } from "./appMenu";

beforeEach(() => setLanguageTagSourceForTesting(() => "es"));
afterEach(() => setLanguageTagSourceForTesting(null));

function shown(entries: ReturnType<typeof appMenuEntries>) {
  return entries.map((e) => (e.kind === "separator" ? "—" : `${e.enabled === false ? "(" : ""}${e.text}${e.enabled === false ? ")" : ""}${e.checked ? " ✓" : ""}`));
}

describe("menu button's menu", () => {
  it("enables saving with an active capture and counts what is unsaved", () => {
    expect(shown(appMenuEntries({ canSave: false, pending: 0, autoSave: false }))).toEqual([
      "Abrir imagen…", "—", "(Guardar)", "(Guardar y nombrar)", "(Guardar como…)", "(Guardar todas)", "—",
      "Guardar automáticamente", "—", "Preferencias…", "Buscar actualizaciones…", "Acerca de", "—", "Salir",
    ]);
    const some = shown(appMenuEntries({ canSave: true, pending: 3, autoSave: true }));
    expect(some.slice(2, 6)).toEqual(["Guardar", "Guardar y nombrar", "Guardar como…", "Guardar todas (3)"]);
    expect(some[7]).toBe("Guardar automáticamente ✓");
  });

  it("runs file commands directly and the rest through their handlers", async () => {
    const fake = installFakeBridge();
    fake.ops.set("menu.popup", () => null);
    const h = { run: vi.fn(), checkUpdates: vi.fn(), quit: vi.fn() };
    await openAppMenu({ left: 10, bottom: 48 }, { canSave: true, pending: 0, autoSave: false }, h);
    expect(fake.calls.at(-1)?.args.position).toEqual({ x: 10, y: 50 });
    await Promise.resolve();
    for (const item of ["save-as", "checkUpdates", "quit"]) deliverEvent("shell:menu-item", { menu: APP_MENU_ID, item });
    expect(h.run).toHaveBeenCalledWith("save-as");
    expect(h.checkUpdates).toHaveBeenCalledTimes(1);
    expect(h.quit).toHaveBeenCalledTimes(1);
  });

  it("disables reopening an offered image while busy", () => {
    expect(offerMenuEntries(true).map((e) => (e.kind === "separator" ? "—" : [e.text, e.enabled !== false]))).toEqual([
      ["Reabrir", false],
      ["Mostrar en el gestor de archivos", true],
      "—",
      ["Quitar de la lista (el archivo no se borra)", true],
    ]);
  });
});
