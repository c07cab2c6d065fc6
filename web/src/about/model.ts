// What the About dialog keeps while the main page lives: the version and identifier from the
// shell's application information (asked at each opening) and whether the agreement shows.
import { shellCall } from "../ipc";
import { createStore } from "../shell/store";
import { APP_IDENTIFIER } from "./feedback";

export interface AboutState {
  version: string;
  identifier: string;
  showAgreement: boolean;
}

export type AppInfo = (op: "app.version" | "app.identifier") => Promise<unknown>;

export class AboutModel {
  private readonly store = createStore<AboutState>({ version: "", identifier: APP_IDENTIFIER, showAgreement: false }, "about");

  constructor(private readonly info: AppInfo = (op) => shellCall(op)) {}

  get = (): AboutState => this.store.get();

  subscribe = (fn: () => void): (() => void) => this.store.subscribe(fn);

  private patch(p: Partial<AboutState>): void {
    this.store.patch(p);
  }

  // Both requests side by side; a failure keeps the value shown before.
  open(): Promise<void> {
    const ask = (op: "app.version" | "app.identifier", key: "version" | "identifier") =>
      this.info(op).then(
        (v) => {
          if (typeof v === "string") this.patch({ [key]: v });
        },
        () => {},
      );
    return Promise.all([ask("app.version", "version"), ask("app.identifier", "identifier")]).then(() => undefined);
  }

  toggleAgreement(): void {
    this.patch({ showAgreement: !this.get().showAgreement });
  }
}
