import { afterEach, describe, expect, it, vi } from "vitest";
import { captureListState, resetCaptureListForTesting } from "./captureList";
import { installPasteIntake, pastesIntoText } from "./pasteIntake";

const PNG = "data:image/png;base64,iVBORw0KGgo=";

// A paste event as WebKitGTK delivers it for an image another program copied: no items.
function emptyPaste(target: EventTarget): Event {
  const e = new Event("paste", { cancelable: true });
  Object.defineProperty(e, "clipboardData", { value: { items: [] } });
  Object.defineProperty(e, "target", { value: target });
  return e;
}

function fakeDocument() {
  let handler: ((e: Event) => void) | null = null;
  return {
    doc: {
      addEventListener: (_: string, h: (e: Event) => void) => (handler = h),
      removeEventListener: () => (handler = null),
    } as unknown as Document,
    paste: (target: EventTarget) => handler?.(emptyPaste(target)),
  };
}

describe("paste intake without an image in the paste event", () => {
  afterEach(() => resetCaptureListForTesting());

  it.each([
    { name: "an image on the clipboard joins the list", answer: PNG, target: { tagName: "BODY" }, added: 1, read: 1 },
    { name: "no image on the clipboard adds nothing", answer: null, target: { tagName: "BODY" }, added: 0, read: 1 },
    { name: "a paste into a text field is left to the field", answer: PNG, target: { tagName: "INPUT" }, added: 0, read: 0 },
  ])("$name", async ({ answer, target, added, read }) => {
    const f = fakeDocument();
    const readClipboardImage = vi.fn(async () => answer);
    const done = vi.fn();
    installPasteIntake(f.doc, { modalOpen: () => false, done, failed: vi.fn(), readClipboardImage });
    f.paste(target as unknown as EventTarget);
    await vi.waitFor(() => expect(readClipboardImage).toHaveBeenCalledTimes(read));
    await Promise.resolve();
    expect(captureListState().items.length).toBe(added);
    expect(done).toHaveBeenCalledTimes(added);
  });

  it("a failed read is reported", async () => {
    const f = fakeDocument();
    const failed = vi.fn();
    installPasteIntake(f.doc, {
      modalOpen: () => false,
      done: vi.fn(),
      failed,
      readClipboardImage: async () => {
        throw new Error("la imagen del portapapeles es demasiado grande");
      },
    });
    f.paste({ tagName: "DIV" } as unknown as EventTarget);
    await vi.waitFor(() => expect(failed).toHaveBeenCalledWith("la imagen del portapapeles es demasiado grande"));
  });

  it("knows what the user types into", () => {
    expect(pastesIntoText({ tagName: "TEXTAREA" } as unknown as EventTarget)).toBe(true);
    expect(pastesIntoText({ tagName: "DIV", isContentEditable: true } as unknown as EventTarget)).toBe(true);
    expect(pastesIntoText({ tagName: "DIV", isContentEditable: false } as unknown as EventTarget)).toBe(false);
    expect(pastesIntoText(null)).toBe(false);
  });
});
