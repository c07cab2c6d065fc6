import { describe, expect, it } from "vitest";
import { captureIsUnsaved, newCaptureId, setSaveSignature } from "../capture/captureItem";
import { captureFromMeta, captureMetaText } from "./captureMeta";
import {
  fnv1a,
  isUnsaved,
  legacySaveSignature,
  ocrSignature,
  saveSignature,
  upgradeStoredSignature,
} from "./signature";
import { ARROW, BLUR, capture, PNG_A, PNG_B } from "./testing";

describe("fnv1a", () => {
  it.each([
    ["", 0x811c9dc5],
    ["a", 0xe40c292c],
    ["foobar", 0xbf9cf968],
  ])("%j hashes to the published value", (text, want) => {
    expect(fnv1a(text)).toBe(want);
  });
});

describe("save signature", () => {
  it("is the length, the image hash and the marks", () => {
    const sig = saveSignature(capture({ annotations: [ARROW] }));
    expect(sig).toBe(`${PNG_A.length}#${fnv1a(PNG_A).toString(16).padStart(8, "0")}|${JSON.stringify([ARROW])}`);
  });

  it("tells apart two images of the same length", () => {
    expect(PNG_A.length).toBe(PNG_B.length);
    expect(saveSignature(capture({ image: PNG_A }))).not.toBe(saveSignature(capture({ image: PNG_B })));
  });

  it("a saved capture whose image is replaced by one of the same length is unsaved", () => {
    const saved = capture({ savedPath: "/tmp/a.png" });
    saved.savedSig = saveSignature(saved);
    expect(isUnsaved(saved)).toBe(false);
    expect(isUnsaved({ ...saved, image: PNG_B })).toBe(true);
  });

  it("adding a mark makes it unsaved; taking it away makes it saved again", () => {
    const saved = capture({ savedPath: "/tmp/a.png" });
    saved.savedSig = saveSignature(saved);
    expect(isUnsaved({ ...saved, annotations: [ARROW] })).toBe(true);
    expect(isUnsaved({ ...saved, annotations: [] })).toBe(false);
    expect(isUnsaved({ ...saved, savedPath: undefined })).toBe(true);
  });

  it("is what the capture list's unsaved test uses once installed", () => {
    setSaveSignature(saveSignature);
    const saved = capture({ savedPath: "/tmp/a.png" });
    saved.savedSig = saveSignature(saved);
    expect(captureIsUnsaved(saved)).toBe(false);
    expect(captureIsUnsaved({ ...saved, image: PNG_B })).toBe(true);
    setSaveSignature(null);
  });
});

describe("text signature", () => {
  it("covers the image and the blur marks only", () => {
    const plain = capture();
    expect(ocrSignature({ ...plain, annotations: [ARROW] })).toBe(ocrSignature(plain));
    expect(ocrSignature({ ...plain, annotations: [BLUR] })).not.toBe(ocrSignature(plain));
    expect(ocrSignature({ ...plain, image: PNG_B })).not.toBe(ocrSignature(plain));
    expect(ocrSignature({ ...plain, annotations: [ARROW, BLUR] })).toMatch(/\|\[\{"id":"m2","type":"blur"/);
  });
});

describe("stored signatures of the short form", () => {
  it.each([
    // stored, what the record rebuilds to, expected upgrade
    ["matches the short form: becomes the current signature", "11|[]", "11|[]", "11#abcd0123|[]", "11#abcd0123|[]"],
    ["short form of another state: kept", "12|[]", "11|[]", "11#abcd0123|[]", "12|[]"],
    ["already the current form: kept", "11#ffffffff|[]", "11|[]", "11#abcd0123|[]", "11#ffffffff|[]"],
    ["some other text: kept", "x", "11|[]", "11#abcd0123|[]", "x"],
  ])("%s", (_, stored, legacy, current, want) => {
    expect(upgradeStoredSignature(stored, legacy, current)).toBe(want);
  });

  it("a record saved under the short form reads back as saved, and an edit still counts", () => {
    const c = capture({ annotations: [ARROW], savedPath: "/tmp/a.png" });
    const old = JSON.parse(captureMetaText(c));
    old.savedSig = legacySaveSignature(c);
    const back = captureFromMeta(JSON.stringify(old), c.image)!;
    expect(back.savedSig).toBe(saveSignature(back));
    expect(isUnsaved(back)).toBe(false);
    expect(isUnsaved({ ...back, annotations: [] })).toBe(true);
  });

  it("a short-form record of another state stays unsaved", () => {
    const c = capture({ annotations: [ARROW], savedPath: "/tmp/a.png" });
    const old = JSON.parse(captureMetaText(c));
    old.savedSig = legacySaveSignature({ ...c, annotations: [] });
    expect(isUnsaved(captureFromMeta(JSON.stringify(old), c.image)!)).toBe(true);
  });
});

describe("capture ids", () => {
  it("are 'a', the time in base 36, '-' and a growing counter, and meet the store's rule", () => {
    const first = newCaptureId(1_700_000_000_000);
    const second = newCaptureId(1_700_000_000_000);
    expect(first).toMatch(/^aloyw3v28-\d+$/);
    const n = Number(first.split("-")[1]);
    expect(second).toBe(`aloyw3v28-${n + 1}`);
    expect(first).toMatch(/^[A-Za-z0-9_-]{1,64}$/);
  });
});
