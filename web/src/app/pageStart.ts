// What every page does before it renders anything: the context-menu rule and the root's
// `data-os` mark, which keys the style sheet's own scroll bars.
import { installContextMenuRule } from "../shell/contextMenu";

export function startPage(doc: Document = document): void {
  installContextMenuRule(doc);
  doc.documentElement.setAttribute("data-os", "other");
}
