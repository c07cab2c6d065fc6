import { beforeEach, describe, expect, it } from "vitest";
import { setLanguageTagSourceForTesting } from "../shell/i18n";
import { initialUpdateState } from "../update/updateState";
import { checkButtonText, openMail } from "./AboutDialog";
import { buildFeedbackMail, mailtoLink, SUPPORT_EMAIL } from "./feedback";
import { AboutModel } from "./model";

beforeEach(() => setLanguageTagSourceForTesting(() => "en-US"));

describe("the feedback mail", () => {
  it("an English problem report from 1.7.0", () => {
    const mail = buildFeedbackMail("problem", "1.7.0", "Linux", "en");
    expect(mail.subject).toBe("Screen Capture — problem report (v1.7.0)");
    expect(mail.body).toBe(
      "Tell us what happened and, if you can, how to reproduce it:\n\n\n\n---\nCorvalinth Screen Capture v1.7.0\nLinux",
    );
    const link = mailtoLink("soporte@corvalinth.app", mail);
    expect(link).toContain("mailto:soporte@corvalinth.app?subject=Screen%20Capture%20%E2%80%94%20problem%20report%20(v1.7.0)&body=");
    expect(link).toContain("%0A%0A%0A%0A---%0ACorvalinth%20Screen%20Capture%20v1.7.0%0ALinux");
    expect(link.endsWith("Linux")).toBe(true);
  });

  it("a Spanish feature request before the version is known carries v?", () => {
    const mail = buildFeedbackMail("feature", "", "Linux", "es");
    expect(mail.subject).toBe("Screen Capture — pedido de función (v?)");
    expect(mail.body.startsWith("Contanos qué función te gustaría ver:")).toBe(true);
    expect(mail.body).toContain("Corvalinth Screen Capture v?\nLinux");
    expect(mailtoLink("a@b", mail)).toContain("pedido%20de%20funci%C3%B3n%20(v%3F)");
  });
});

describe("the About dialog's data", () => {
  it("asks the version and identifier at each opening; a failure keeps the value", async () => {
    let fail = false;
    const asked: string[] = [];
    const model = new AboutModel(async (op) => {
      asked.push(op);
      if (fail) throw new Error("gone");
      return op === "app.version" ? "1.7.0" : "com.corvalinth.screencapture";
    });
    expect(model.get()).toMatchObject({ version: "", identifier: "com.corvalinth.screencapture" });
    await model.open();
    expect(model.get().version).toBe("1.7.0");
    fail = true;
    await model.open();
    expect(model.get().version).toBe("1.7.0");
    expect(asked).toEqual(["app.version", "app.identifier", "app.version", "app.identifier"]);
    model.toggleAgreement();
    expect(model.get().showAgreement).toBe(true);
  });

  it("the check button's text follows the update state", () => {
    const s = initialUpdateState;
    expect(checkButtonText(s)).toBe("Check for updates");
    expect(checkButtonText({ ...s, checking: true })).toBe("Checking…");
    expect(checkButtonText({ ...s, phase: "downloading", downloaded: 420, total: 1000 })).toBe("Downloading update… 42 %");
    expect(checkButtonText({ ...s, phase: "downloading", downloaded: 420, total: null })).toBe("Downloading update…");
    expect(checkButtonText({ ...s, phase: "installing" })).toBe("Installing and restarting…");
  });
});

describe("a mail link without a mail program", () => {
  const refuse = async (): Promise<unknown> => {
    throw new Error("No application is registered as handling this file");
  };
  const accept = async (): Promise<unknown> => null;
  it.each([
    ["opens the mail program and says nothing", accept, accept, null, []],
    ["copies the address and says so", refuse, accept, `No mail program is set up. ${SUPPORT_EMAIL} was copied to the clipboard: write to us from your mail.`, [SUPPORT_EMAIL]],
    ["names the address when even the clipboard fails", refuse, refuse, `No mail program is set up. Write to us at ${SUPPORT_EMAIL}.`, [SUPPORT_EMAIL]],
  ] as const)("%s", async (_, open, copy, note, copied) => {
    const copies: string[] = [];
    const result = await openMail("mailto:x", {
      open,
      copy: async (t: string) => {
        copies.push(t);
        return copy();
      },
    });
    expect(result).toBe(note);
    expect(copies).toEqual(copied);
  });
});
